#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The pages of a new file at fixed places: the header (page 0) and the global usage maps
// (page 1); and the pages that hold the tables' usage maps.
namespace jet::create {

// The header page image (kPageSize bytes) of a file made at `creationDate` (an OLE date).
void headerPage(uint8_t* page, double creationDate);

// The image of page 1: the free-pages map of a file of `pageCount` pages (every page in use)
// and an empty released-pages map.
void globalMapsPage(uint8_t* page, uint32_t pageCount);

// The image of page `number` holding the usage map records `records[first]`, ... up to `count`
// of them (fewer at the end of `records`), in this order.
void mapHolderPage(uint8_t* page, uint32_t number, const std::vector<std::vector<uint8_t>>& records,
                   size_t first, size_t count);

}  // namespace jet::create
