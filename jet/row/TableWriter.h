#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "jet/Value.h"
#include "jet/catalog/TableDef.h"
#include "jet/format/Format.h"

namespace jet {

class PageFile;

// The row operations of the write path. Each call is one transaction on the file: it reads the
// table definition and the row afresh under the write lock, checks everything before it changes
// anything, and commits the whole change or nothing.
class TableWriter {
public:
    static constexpr const char* kConflictMessage =
        "Row cannot be located for updating. Some values may have been changed since it was "
        "last read.";

    TableWriter(PageFile& file, const TableDef& def) : file_(file), def_(def) {}

    RowId insert(std::vector<Value>& values);
    void update(RowId id, const std::vector<Value>& expected,
                const std::vector<std::pair<size_t, Value>>& changes);
    void remove(RowId id, const std::vector<Value>& expected);

private:
    PageFile& file_;
    const TableDef& def_;
};

}  // namespace jet
