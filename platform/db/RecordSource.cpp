#include "platform/db/RecordSource.h"

namespace db {

void RecordSource::scan(const std::vector<bool>&, const RowVisitor& visit) const {
    scan(visit);
}

bool RecordSource::readRow(jet::RowId id, const std::vector<bool>&,
                           std::vector<jet::Value>& values) const {
    bool found = false;
    scan([&](jet::RowId at, std::vector<jet::Value>& row) {
        if (at != id) return true;
        values = row;
        found = true;
        return false;
    });
    return found;
}

}  // namespace db
