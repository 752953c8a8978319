#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/index/IndexPage.h"
#include "jet/pager/PageFile.h"

namespace jet {

// Every leaf entry of the index B-tree rooted at rootPage, in index order: descends to the
// first leaf and follows the leaf chain. Throws CorruptError for a page that is not an index
// page, a chain that loops or leaves its level, or a tree deeper than any real one.
std::vector<IndexEntry> readIndexEntries(const PageSource& pages, uint32_t rootPage);

// Checks the whole tree: pages decode, entries ascend within and across pages, every node
// entry equals the last entry of its child, all leaves sit at the same depth, no page is
// reached twice, and the prev/next links of every level follow the tree order. Returns one
// message per problem; empty when the index is sound.
std::vector<std::string> verifyIndexTree(const PageSource& pages, uint32_t rootPage);

}  // namespace jet
