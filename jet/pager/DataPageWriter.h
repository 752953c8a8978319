#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jet/format/Bytes.h"

namespace jet {

// Row-level changes of one data page image (kPageSize bytes) held by a write transaction.
// Rows are packed from the end of the page downwards; slot numbers are never reused or
// renumbered, because index entries and long-value descriptors name rows by them.
namespace datapage {

// Initialises an empty data page owned by `owner` (a TDEF page, or "LVAL").
void init(uint8_t* page, uint32_t owner);

// Bytes still free for one more row (its slot word included).
size_t freeSpace(const uint8_t* page);

// Appends a row with the given slot flags; nullopt when the page has no room or no slot left.
std::optional<uint8_t> addRow(uint8_t* page, ByteView row, uint16_t flags = 0);

// Marks a row deleted. Its bytes stay where they are (readers skip it by its flags).
void markDeleted(uint8_t* page, uint8_t slot);

// Deletes a row and gives its space back: the rows below it move up, the slot stays (deleted,
// empty) so that no other row changes its number.
void removeRow(uint8_t* page, uint8_t slot);

// True when no slot of the page holds a live row or a relocation target.
bool empty(const uint8_t* page);

// Overwrites row `slot` with `row`, which must not be longer than the row's current space.
// A shorter row is padded with zero bytes before its trailer, which readers find from the row's
// end, so the offsets inside it stay valid. `trailerLength` is the number of bytes at the end
// of `row` that must stay at the end (variable-offset table and null mask).
void replaceRow(uint8_t* page, uint8_t slot, ByteView row, size_t trailerLength);

// The space row `slot` occupies.
size_t rowSpace(const uint8_t* page, uint8_t slot);

// Makes row `slot` a pointer to the row at `target` (the row's first four bytes become the
// pointer; its slot gets the pointer flag).
void pointTo(uint8_t* page, uint8_t slot, uint32_t target);

}  // namespace datapage
}  // namespace jet
