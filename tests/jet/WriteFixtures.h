#pragma once

// The dictionary files and row models the tests that change a file share: the write tests
// (differential, crash, conflict, refusal, single operations) and those of encoded files.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/create/Creator.h"
#include "tests/jet/CreateFixtures.h"
#include "tests/support/TestSupport.h"

namespace writefixtures {

using Row = std::vector<jet::Value>;
using Model = std::map<jet::RowId, Row>;
// Rows keyed by their AutoNumber, with the ids the engine gives them.
using RowsByCode = std::map<int32_t, std::pair<jet::RowId, Row>>;

inline jet::OpenOptions readOnly() {
    jet::OpenOptions o;
    o.readOnly = true;
    return o;
}

inline std::string createDictionary(const testsupport::TempDir& dir, size_t n, uint64_t seed) {
    auto entries = createfixtures::makeDictionary(n, seed);
    auto path = (dir / "udm.vrk").string();
    jet::createDatabase(path, {dictionary::newTable()},
                        {createfixtures::dictionarySource(entries)});
    return path;
}

inline Model modelOf(const jet::Database& db, const jet::Table& def) {
    Model m;
    db.scan(def, [&](jet::RowId id, Row& values) {
        m[id] = values;
        return true;
    });
    return m;
}

inline RowsByCode rowsByCode(const jet::Database& db, const jet::Table& def) {
    RowsByCode rows;
    db.scan(def, [&](jet::RowId id, Row& values) {
        rows[std::get<int32_t>(values[0])] = {id, values};
        return true;
    });
    return rows;
}

}  // namespace writefixtures
