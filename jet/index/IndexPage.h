#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jet/format/Bytes.h"
#include "jet/format/Format.h"
#include "jet/format/IndexPageFormat.h"

namespace jet {

class PageSource;

struct IndexEntry {
    std::vector<uint8_t> key;  // key bytes without the row pointer
    RowId row;
    uint32_t child = 0;  // node pages: the child page this entry stands for
    friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

// One index B-tree page (leaf or node), entries fully reconstructed (prefix undone).
struct IndexPage {
    bool leaf = true;
    uint32_t tdefPage = 0;
    uint32_t prevPage = 0;
    uint32_t nextPage = 0;
    uint32_t tailPage = 0;  // node pages: the right-most child, which has no entry
    uint8_t level = 0;
    std::vector<IndexEntry> entries;
};

// Entry order: key bytes then the row-pointer bytes (page big-endian, slot), compared as
// unsigned bytes.
int compareEntries(const IndexEntry& a, const IndexEntry& b);

IndexPage decodeIndexPage(ByteView page);  // throws CorruptError
// Writes the page image; returns false when the entries do not fit even with prefix
// compression (the caller splits the page).
bool encodeIndexPage(const IndexPage& page, uint8_t* out /* kPageSize bytes */);

// Deeper than any index of a file that fits the 24-bit page numbers, even with 2 children per
// node; a longer descent means the pages loop.
constexpr int kMaxIndexDepth = 40;

// "index page N", the way errors name an index page.
std::string indexPageLabel(uint32_t page);

// Reads and decodes index page `number`; damage is reported with the page's label.
IndexPage readIndexPage(const PageSource& pages, uint32_t number);

// Descends from `rootPage` along the first children to the leftmost leaf, reading pages with
// `read`; `leafNumber` receives the leaf's page number. Throws CorruptError for a descent that
// loops or a node page without children.
IndexPage firstLeaf(uint32_t rootPage, const std::function<IndexPage(uint32_t)>& read,
                    uint32_t* leafNumber = nullptr);

// Bulk-builds a complete B-tree from entries already sorted by compareEntries.
// allocatePage() hands out fresh page numbers; writePage(n, image) stores a finished page.
// rootPage is the page that must become the root (already allocated by the caller, so that the
// table definition can name it before the tree exists); it holds an empty leaf when there are
// no entries. Every page used is reported through writePage, so the caller can put it into the
// index's usage map.
void buildIndexTree(const std::vector<IndexEntry>& sorted, uint32_t tdefPage, uint32_t rootPage,
                    const std::function<uint32_t()>& allocatePage,
                    const std::function<void(uint32_t page, const uint8_t* image)>& writePage);

}  // namespace jet
