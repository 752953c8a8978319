#pragma once

// The dictionary database's one table. The engine knows no dictionary; the program, vrk, the
// benchmarks and the tests take the table's and the columns' names from here.

#include <cstddef>

#include "jet/create/Creator.h"

namespace dictionary {

// One row per entry.
inline constexpr char16_t kTable[] = u"Словарь";

// Its columns.
inline constexpr char16_t kCode[] = u"Код";   // AutoNumber, the primary key
inline constexpr char16_t kUdm[] = u"Udm";    // the Udmurt headword, indexed
inline constexpr char16_t kRus[] = u"rus";    // the Russian words, separated by commas
inline constexpr char16_t kMemo[] = u"memo";  // the article

// Where each column stands in a row of a table made by newTable(). A file made elsewhere may
// order them otherwise, so readers of an existing file find the columns by name.
inline constexpr size_t kCodeAt = 0;
inline constexpr size_t kUdmAt = 1;
inline constexpr size_t kRusAt = 2;
inline constexpr size_t kMemoAt = 3;
inline constexpr size_t kColumnCount = 4;

// Characters that Udm and rus hold at most in a new table.
inline constexpr size_t kTextLength = 255;

// The window and the prefix criterion ask for Udm in lower case. Field names match without
// regard to case, so it finds Udm; the criterion's text and the error texts show this spelling.
inline constexpr char16_t kUdmAsAsked[] = u"udm";

// The table of a new dictionary: Код (AutoNumber, primary key), Udm (Text, indexed with
// duplicates), rus (Text), memo (Memo).
jet::NewTable newTable();

}  // namespace dictionary
