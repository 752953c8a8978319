#include "jet/index/IndexPage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "jet/Error.h"
#include "jet/pager/PageFile.h"

namespace jet {

using namespace indexpage;

namespace {

size_t trailerSize(bool leaf) {
    return leaf ? kLeafTrailer : kNodeTrailer;
}

size_t entrySize(const IndexEntry& e, bool leaf) {
    return e.key.size() + trailerSize(leaf);
}

void appendEntryBytes(std::vector<uint8_t>& out, const IndexEntry& e, bool leaf) {
    out.insert(out.end(), e.key.begin(), e.key.end());
    appendBE24(out, e.row.page);
    out.push_back(e.row.slot);
    if (!leaf) appendBE32(out, e.child);
}

IndexEntry parseEntry(const std::vector<uint8_t>& bytes, bool leaf) {
    const size_t keySize = bytes.size() - trailerSize(leaf);
    IndexEntry e;
    e.key.assign(bytes.begin(), bytes.begin() + keySize);
    const uint8_t* t = bytes.data() + keySize;
    e.row.page = uint32_t(loadBE24(t));
    e.row.slot = t[kRowPageSize];
    if (!leaf) e.child = uint32_t(loadBE32(t + kRowPointerSize));
    return e;
}

// Bytes every entry of the page starts with: the common start of all keys, and when all keys
// are equal also the common start of the row pages. Never the slot byte, which differs.
size_t commonPrefix(const std::vector<IndexEntry>& entries) {
    if (entries.size() < 2) return 0;
    const IndexEntry& first = entries.front();
    size_t prefix = first.key.size();
    bool keysEqual = true;
    for (size_t i = 1; i < entries.size(); ++i) {
        const std::vector<uint8_t>& key = entries[i].key;
        const size_t limit = std::min(prefix, key.size());
        size_t n = 0;
        while (n < limit && key[n] == first.key[n])
            ++n;
        if (n < prefix || key.size() != first.key.size()) keysEqual = false;
        prefix = n;
    }
    if (!keysEqual) return prefix;
    uint8_t firstPage[kRowPageSize];
    storeBE24(firstPage, first.row.page);
    size_t same = kRowPageSize;
    for (const IndexEntry& e : entries) {
        uint8_t page[kRowPageSize];
        storeBE24(page, e.row.page);
        size_t n = 0;
        while (n < same && page[n] == firstPage[n])
            ++n;
        same = n;
    }
    return prefix + same;
}

}  // namespace

int compareEntries(const IndexEntry& a, const IndexEntry& b) {
    const size_t n = std::min(a.key.size(), b.key.size());
    if (n > 0) {
        const int c = std::memcmp(a.key.data(), b.key.data(), n);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    if (a.key.size() != b.key.size()) return a.key.size() < b.key.size() ? -1 : 1;
    if (a.row.packed() != b.row.packed()) return a.row.packed() < b.row.packed() ? -1 : 1;
    return 0;
}

IndexPage decodeIndexPage(ByteView page) {
    page.require(0, kPageSize, "index page");
    IndexPage result;
    const uint8_t type = page.u8(page::kType);
    if (type != uint8_t(PageType::IndexLeaf) && type != uint8_t(PageType::IndexNode))
        throw CorruptError("index page has type " + std::to_string(type) +
                           ", expected an index node or leaf");
    result.leaf = type == uint8_t(PageType::IndexLeaf);
    result.tdefPage = page.u32(kTdefPage);
    result.prevPage = page.u32(kPrevPage);
    result.nextPage = page.u32(kNextPage);
    result.tailPage = page.u32(kTailPage);
    result.level = page.u8(kLevel);
    const size_t prefixSize = page.u16(kPrefixLength);
    const size_t minEntry = trailerSize(result.leaf);

    std::vector<uint8_t> prefix;
    std::vector<uint8_t> bytes;
    size_t start = 0;
    for (size_t k = 0; k < kEntryMaskSize * 8; ++k) {
        if (!(page.u8(kEntryMask + k / 8) & (1u << (k % 8)))) continue;
        if (k > kEntryCapacity)
            throw CorruptError("index entry ends past the end of its page (offset " +
                               std::to_string(kEntries + k) + ")");
        if (k <= start)
            throw CorruptError("empty index entry at offset " + std::to_string(kEntries + k));
        const ByteView stored = page.sub(kEntries + start, k - start, "index entry");
        bytes.clear();
        if (result.entries.empty()) {
            if (stored.size() < prefixSize)
                throw CorruptError("index page prefix of " + std::to_string(prefixSize) +
                                   " bytes is longer than its first entry");
            prefix.assign(stored.data(), stored.data() + prefixSize);
        } else {
            bytes = prefix;
        }
        bytes.insert(bytes.end(), stored.data(), stored.data() + stored.size());
        if (bytes.size() < minEntry)
            throw CorruptError("index entry of " + std::to_string(bytes.size()) +
                               " bytes is too short");
        result.entries.push_back(parseEntry(bytes, result.leaf));
        start = k;
    }
    return result;
}

bool encodeIndexPage(const IndexPage& page, uint8_t* out) {
    size_t total = 0;
    for (const IndexEntry& e : page.entries)
        total += entrySize(e, page.leaf);
    size_t prefix = 0;
    if (total > kEntryCapacity) {
        // Node pages are never compressed, as Jet itself writes them.
        if (!page.leaf) return false;
        prefix = commonPrefix(page.entries);
        total -= prefix * (page.entries.size() - 1);
        if (total > kEntryCapacity) return false;
    }

    std::memset(out, 0, kPageSize);
    out[page::kType] = uint8_t(page.leaf ? PageType::IndexLeaf : PageType::IndexNode);
    out[page::kMark] = page::kMarkValue;
    storeLE16(out + kFreeSpace, uint16_t(kEntryCapacity - total));
    storeLE32(out + kTdefPage, page.tdefPage);
    storeLE32(out + kPrevPage, page.prevPage);
    storeLE32(out + kNextPage, page.nextPage);
    storeLE32(out + kTailPage, page.leaf ? 0 : page.tailPage);
    storeLE16(out + kPrefixLength, uint16_t(prefix));
    out[kLevel] = page.leaf ? 0 : page.level;  // a leaf marked otherwise is rejected

    std::vector<uint8_t> bytes;
    size_t end = 0;
    for (size_t i = 0; i < page.entries.size(); ++i) {
        bytes.clear();
        appendEntryBytes(bytes, page.entries[i], page.leaf);
        const size_t skip = i == 0 ? 0 : prefix;
        std::memcpy(out + kEntries + end, bytes.data() + skip, bytes.size() - skip);
        end += bytes.size() - skip;
        out[kEntryMask + end / 8] |= uint8_t(1u << (end % 8));
    }
    return true;
}

std::string indexPageLabel(uint32_t page) {
    return "index page " + std::to_string(page);
}

IndexPage readIndexPage(const PageSource& pages, uint32_t number) {
    std::array<uint8_t, kPageSize> image;
    pages.readPage(number, image.data());
    try {
        return decodeIndexPage(ByteView(image.data(), image.size()));
    } catch (const CorruptError& e) {
        throw CorruptError(indexPageLabel(number) + ": " + e.what());
    }
}

IndexPage firstLeaf(uint32_t rootPage, const std::function<IndexPage(uint32_t)>& read,
                    uint32_t* leafNumber) {
    uint32_t number = rootPage;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxIndexDepth)
            throw CorruptError(indexPageLabel(rootPage) + " starts an index tree that loops");
        IndexPage page = read(number);
        if (page.leaf) {
            if (leafNumber) *leafNumber = number;
            return page;
        }
        if (!page.entries.empty()) {
            number = page.entries.front().child;
        } else if (page.tailPage != 0) {
            number = page.tailPage;
        } else {
            throw CorruptError(indexPageLabel(number) + " is a node page without children");
        }
    }
}

}  // namespace jet
