#include "jet/catalog/TableDefWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>

#include "jet/Error.h"
#include "jet/format/Bytes.h"
#include "jet/format/Format.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace jet {

using namespace tabledef;

namespace {

class Buffer {
public:
    void u8(uint8_t v) { b_.push_back(v); }
    void u16(uint16_t v) { raw(&v, 2); }
    void u32(uint32_t v) { raw(&v, 4); }
    void zeros(size_t n) { b_.insert(b_.end(), n, 0); }
    void name(const std::u16string& s) {
        if (s.size() * valueformat::kCharSize > std::numeric_limits<uint16_t>::max())
            throw Error("A name in a table definition is too long.");
        u16(uint16_t(s.size() * valueformat::kCharSize));
        for (char16_t c : s)
            u16(uint16_t(c));
    }
    size_t size() const { return b_.size(); }
    std::vector<uint8_t>& bytes() { return b_; }

private:
    void raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b_.insert(b_.end(), c, c + n);
    }
    std::vector<uint8_t> b_;
};

bool nameLess(const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](char16_t x, char16_t y) { return text::foldCase(x) < text::foldCase(y); });
}

// Each record is written field by field in its layout's order; `expect` checks the sum.
void expectSize(const Buffer& out, size_t start, size_t size, const char* what) {
    if (out.size() - start != size) throw Error(std::string("table definition ") + what + " size");
}

void writeColumn(Buffer& out, const ColumnDef& c, uint16_t ordinal) {
    const size_t start = out.size();
    out.u8(c.rawType ? c.rawType : uint8_t(c.type));
    out.u32(kMagic);
    out.u16(c.number);
    out.u16(c.varIndex);
    out.u16(ordinal);
    if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
        out.u16(c.sortOrder);
        out.u8(0);
        out.u8(c.sortVersion);
    } else if (c.type == ColumnType::Numeric) {
        out.u8(c.precision);
        out.u8(c.scale);
        out.u16(0);
    } else {
        out.u16(kSortGeneral);  // what Access writes for every other type
        out.u16(0);
    }
    out.u8(c.flags);
    out.u8(c.extraFlags);
    out.zeros(column::kFixedOffset - column::kReserved);
    out.u16(c.fixed() ? c.fixedOffset : 0);
    out.u16(c.length);
    expectSize(out, start, column::kSize, "column");
}

}  // namespace

std::vector<uint8_t> encodeTableDef(const TableDef& def, DescriptorOrder order) {
    const size_t nCols = def.columns.size();
    const size_t nReal = def.realIndexes.size();
    const size_t nLogical = def.logicalIndexes.size();
    if (nCols == 0 || nCols > kMaxTableColumns)
        throw Error("A table needs 1 to " + std::to_string(kMaxTableColumns) + " columns.");
    for (const LogicalIndexDef& l : def.logicalIndexes)
        if (l.realIndex >= nReal)
            throw Error("Index '" + text::toUtf8(l.name) + "' names a missing index tree.");

    std::vector<size_t> colOrder(nCols);
    std::iota(colOrder.begin(), colOrder.end(), 0);
    if (order == DescriptorOrder::Name)
        std::stable_sort(colOrder.begin(), colOrder.end(), [&](size_t a, size_t b) {
            return nameLess(def.columns[a].name, def.columns[b].name);
        });
    std::vector<size_t> logicalOrder(nLogical);
    std::iota(logicalOrder.begin(), logicalOrder.end(), 0);
    std::stable_sort(logicalOrder.begin(), logicalOrder.end(), [&](size_t a, size_t b) {
        return nameLess(def.logicalIndexes[a].name, def.logicalIndexes[b].name);
    });

    Buffer out;
    out.zeros(kPageHeader);
    out.u32(0);  // length, patched below
    out.u32(kMagic);
    out.u32(def.rowCount);
    out.u32(def.lastAutoNumber);
    out.u32(uint32_t(def.autoNumberIncrement));
    out.zeros(kTableType - kReserved);
    out.u8(def.tableType);
    out.u16(def.maxColumns);
    out.u16(def.varColumnSlots);
    out.u16(uint16_t(nCols));
    out.u32(uint32_t(nLogical));
    out.u32(uint32_t(nReal));
    out.u32(def.ownedPagesMap);
    out.u32(def.freeSpaceMap);
    if (out.bytes().size() != kHeaderSize) throw Error("table definition header size");

    for (const RealIndexDef& r : def.realIndexes) {
        const size_t start = out.size();
        out.u32(r.counterWord0);
        out.u32(r.uniqueEntryCount);
        out.u32(0);
        expectSize(out, start, counter::kSize, "index counter");
    }
    for (size_t k = 0; k < nCols; ++k) {
        // Access numbers its own tables' descriptors 0 and user tables' by position.
        const uint16_t ordinal = order == DescriptorOrder::Name ? 0 : uint16_t(k);
        writeColumn(out, def.columns[colOrder[k]], ordinal);
    }
    for (size_t k : colOrder)
        out.name(def.columns[k].name);
    for (const RealIndexDef& r : def.realIndexes) {
        if (r.columns.empty() || r.columns.size() > realindex::kMaxColumns)
            throw Error("An index must have 1 to " + std::to_string(realindex::kMaxColumns) +
                        " columns.");
        const size_t start = out.size();
        out.u32(realindex::kMagicValue);
        for (size_t i = 0; i < realindex::kMaxColumns; ++i) {
            if (i < r.columns.size()) {
                out.u16(r.columns[i].columnNumber);
                out.u8(r.columns[i].ascending ? realindex::kAscending : realindex::kDescending);
            } else {
                out.u16(kNoColumn);
                out.u8(0);
            }
        }
        out.u32(r.usageMap);
        out.u32(r.rootPage);
        out.zeros(realindex::kFlags - realindex::kReserved);
        out.u8(r.flags);
        out.zeros(realindex::kSize - realindex::kTail);
        expectSize(out, start, realindex::kSize, "index");
    }
    for (size_t k : logicalOrder) {
        const LogicalIndexDef& l = def.logicalIndexes[k];
        const size_t start = out.size();
        out.u32(kMagic);
        out.u32(l.number);
        out.u32(l.realIndex);
        out.u8(l.relatedTableType);
        out.u32(l.relatedIndex);
        out.u32(l.relatedTablePage);
        out.u8(l.cascadeUpdates);
        out.u8(l.cascadeDeletes);
        out.u8(l.type);
        out.zeros(logicalindex::kSize - logicalindex::kReserved);
        expectSize(out, start, logicalindex::kSize, "logical index");
    }
    for (size_t k : logicalOrder)
        out.name(def.logicalIndexes[k].name);
    for (size_t k : colOrder) {
        const ColumnDef& c = def.columns[k];
        if (!c.longValue()) continue;
        out.u16(c.number);
        out.u32(c.lvOwnedMap);
        out.u32(c.lvFreeMap);
    }
    out.u16(kNoColumn);

    std::vector<uint8_t>& b = out.bytes();
    storeLE32(b.data() + kLength, uint32_t(b.size()));
    return std::move(b);
}

namespace {

// Bytes of the definition each page carries; the last page keeps 8 bytes spare, as Access's do.
std::vector<size_t> pageShares(size_t length) {
    std::vector<size_t> shares;
    size_t remaining = length;
    size_t capacity = kPageSize;
    while (true) {
        if (remaining + kPageHeader <= capacity) {
            shares.push_back(remaining);
            return shares;
        }
        const size_t take = std::min(capacity, remaining - 1);
        shares.push_back(take);
        remaining -= take;
        capacity = kPageSize - kPageHeader;
    }
}

}  // namespace

size_t tableDefPageCount(size_t length) {
    return pageShares(length).size();
}

void writeTableDefPages(const std::vector<uint8_t>& definition, const std::vector<uint32_t>& pages,
                        const std::function<void(uint32_t page, const uint8_t* image)>& write) {
    const std::vector<size_t> shares = pageShares(definition.size());
    if (pages.size() != shares.size())
        throw Error("A table definition of " + std::to_string(definition.size()) + " bytes needs " +
                    std::to_string(shares.size()) + " pages.");
    uint8_t image[kPageSize];
    size_t pos = 0;
    for (size_t i = 0; i < shares.size(); ++i) {
        std::memset(image, 0, kPageSize);
        const size_t capacity = i == 0 ? kPageSize : kPageSize - kPageHeader;
        if (i == 0)
            std::memcpy(image + kPageHeader, definition.data() + kPageHeader,
                        shares[0] - kPageHeader);
        else
            std::memcpy(image + kPageHeader, definition.data() + pos, shares[i]);
        pos += shares[i];
        image[page::kType] = uint8_t(PageType::TableDef);
        image[page::kMark] = page::kMarkValue;
        const size_t used = shares[i];
        storeLE16(image + kPageFreeSpace,
                  uint16_t(capacity >= used + kPageHeader ? capacity - used - kPageHeader : 0));
        storeLE32(image + kPageNext, i + 1 < pages.size() ? pages[i + 1] : 0);
        write(pages[i], image);
    }
}

}  // namespace jet
