#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jet {

class Database;

struct CheckReport {
    std::vector<std::string> problems;  // damage: one line each; none when the file is sound
    // Worth knowing, but no damage: what Access itself leaves in sound files (a table
    // definition's row count that drifted from the rows the table holds).
    std::vector<std::string> notes;
};

// Verifies a whole file: for every table its rows against every index (each row exactly one
// entry with the right key, each entry a live row, keys in order, page links sound), its
// usage maps against its pages, its long values, relocated row data that no row leads to, its
// row count; and that no page in use is listed as free.
// `rowsChecked`, when given, is told the running count of rows read, for a progress display.
CheckReport checkDatabaseReport(const Database& db,
                                const std::function<void(uint64_t)>& rowsChecked = {});

// The problems of checkDatabaseReport(); empty when the file is sound.
std::vector<std::string> checkDatabase(const Database& db);

}  // namespace jet
