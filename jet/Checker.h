#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jet {

class Database;

// Verifies a whole file: for every table its rows against every index (each row exactly one
// entry with the right key, each entry a live row, keys in order, page links sound), its
// usage maps against its pages, its long values, its row count; and that no page in use is
// listed as free. Returns one line per problem; empty when the file is sound.
// `rowsChecked`, when given, is told the running count of rows read, for a progress display.
std::vector<std::string> checkDatabase(const Database& db,
                                       const std::function<void(uint64_t)>& rowsChecked = {});

}  // namespace jet
