#include "jet/TableDefReader.h"

#include <algorithm>
#include <unordered_set>

#include "jet/Format.h"
#include "jet/PageFile.h"

namespace jet {

namespace {
constexpr size_t kTdefPageHeader = 8;
constexpr size_t kVariablePart = 0x3F;
constexpr size_t kRealIndexCounterSize = 12;
constexpr size_t kColumnSize = 25;
constexpr size_t kRealIndexSize = 52;
constexpr size_t kLogicalIndexSize = 28;
constexpr size_t kIndexColumnSlots = 10;
constexpr uint16_t kNoColumn = 0xFFFF;
// Far above any real definition (255 columns and 32 indexes fit in a few pages).
constexpr size_t kMaxTdefPages = 256;

// A name: [byte length:2][UTF-16LE].
std::u16string readName(ByteView def, size_t& pos) {
    size_t length = def.u16(pos);
    ByteView bytes = def.sub(pos + 2, length, "name");
    pos += 2 + length;
    std::u16string name(length / 2, u'\0');
    for (size_t i = 0; i < name.size(); ++i)
        name[i] = char16_t(bytes.data()[2 * i] | bytes.data()[2 * i + 1] << 8);
    return name;
}

// Refuses counts whose records cannot fit in what is left, before anything is allocated.
void requireRecords(ByteView def, size_t pos, uint64_t count, size_t recordSize, const char* what) {
    if (count > (def.size() - std::min(pos, def.size())) / recordSize)
        throw CorruptError(std::string("table definition claims ") + std::to_string(count) + " " +
                           what + ", more than it can hold");
}

ColumnDef parseColumn(ByteView d) {
    ColumnDef c;
    c.rawType = d.u8(0x00);
    c.type = ColumnType(c.rawType);
    c.number = d.u16(0x05);
    c.varIndex = d.u16(0x07);
    c.flags = d.u8(0x0F);
    c.extraFlags = d.u8(0x10);
    c.fixedOffset = d.u16(0x15);
    c.length = d.u16(0x17);
    if (c.type == ColumnType::Numeric) {
        c.precision = d.u8(0x0B);
        c.scale = d.u8(0x0C);
    } else if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
        c.sortOrder = d.u16(0x0B);
        c.sortVersion = d.u8(0x0E);
    }
    return c;
}
}  // namespace

std::vector<uint8_t> assembleTableDef(const PageSource& source, uint32_t tdefPage,
                                      std::vector<uint32_t>* pages) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> page(kPageSize);
    std::unordered_set<uint32_t> seen;
    uint32_t current = tdefPage;
    while (current != 0) {
        if (current >= source.pageCount())
            throw CorruptError("table definition page " + std::to_string(current) +
                               " lies past the end of the file");
        if (seen.size() >= kMaxTdefPages)
            throw CorruptError("table definition chain is longer than " +
                               std::to_string(kMaxTdefPages) + " pages");
        if (!seen.insert(current).second)
            throw CorruptError("table definition pages form a loop at page " +
                               std::to_string(current));
        source.readPage(current, page.data());
        if (page[0] != uint8_t(PageType::TableDef))
            throw CorruptError("page " + std::to_string(current) +
                               " should hold a table definition but has page type " +
                               std::to_string(page[0]));
        if (pages) pages->push_back(current);
        size_t from = out.empty() ? 0 : kTdefPageHeader;
        out.insert(out.end(), page.begin() + long(from), page.end());
        ByteView head(page.data(), page.size());
        current = head.u32(4);
    }
    return out;
}

TableDef parseTableDef(ByteView def) {
    TableDef t;
    uint32_t declared = def.u32(0x08);
    if (declared > def.size() || declared < kVariablePart)
        throw CorruptError("table definition length " + std::to_string(declared) +
                           " does not match its pages");
    def = def.sub(0, declared, "table definition");
    t.rowCount = def.u32(0x10);
    t.lastAutoNumber = def.u32(0x14);
    t.autoNumberIncrement = def.i32(0x18);
    t.tableType = def.u8(0x28);
    t.maxColumns = def.u16(0x29);
    t.varColumnSlots = def.u16(0x2B);
    uint16_t columnCount = def.u16(0x2D);
    uint32_t logicalCount = def.u32(0x2F);
    uint32_t realCount = def.u32(0x33);
    t.ownedPagesMap = def.u32(0x37);
    t.freeSpaceMap = def.u32(0x3B);

    size_t pos = kVariablePart;
    requireRecords(def, pos, realCount, kRealIndexCounterSize + kRealIndexSize, "indexes");
    t.realIndexes.resize(realCount);
    for (auto& ri : t.realIndexes) {
        ri.counterWord0 = def.u32(pos);
        ri.uniqueEntryCount = def.u32(pos + 4);
        pos += kRealIndexCounterSize;
    }

    requireRecords(def, pos, columnCount, kColumnSize + 2, "columns");
    t.columns.reserve(columnCount);
    for (uint16_t i = 0; i < columnCount; ++i) {
        t.columns.push_back(parseColumn(def.sub(pos, kColumnSize, "column")));
        pos += kColumnSize;
    }
    for (auto& c : t.columns)
        c.name = readName(def, pos);

    for (auto& ri : t.realIndexes) {
        ByteView b = def.sub(pos, kRealIndexSize, "index");
        for (size_t k = 0; k < kIndexColumnSlots; ++k) {
            uint16_t number = b.u16(4 + 3 * k);
            if (number == kNoColumn) continue;
            ri.columns.push_back(IndexColumn{number, b.u8(4 + 3 * k + 2) != 0});
        }
        ri.usageMap = b.u32(0x22);
        ri.rootPage = b.u32(0x26);
        ri.flags = b.u8(0x2E);
        pos += kRealIndexSize;
    }

    requireRecords(def, pos, logicalCount, kLogicalIndexSize + 2, "logical indexes");
    t.logicalIndexes.resize(logicalCount);
    for (auto& li : t.logicalIndexes) {
        ByteView b = def.sub(pos, kLogicalIndexSize, "logical index");
        li.number = b.u32(0x04);
        li.realIndex = b.u32(0x08);
        li.relatedTableType = b.u8(0x0C);
        li.relatedIndex = b.u32(0x0D);
        li.relatedTablePage = b.u32(0x11);
        li.cascadeUpdates = b.u8(0x15);
        li.cascadeDeletes = b.u8(0x16);
        li.type = b.u8(0x17);
        if (li.realIndex >= realCount)
            throw CorruptError("logical index refers to index " + std::to_string(li.realIndex) +
                               " of " + std::to_string(realCount));
        pos += kLogicalIndexSize;
    }
    for (auto& li : t.logicalIndexes)
        li.name = readName(def, pos);

    // Long-value column maps, up to the FF FF terminator.
    while (pos + 2 <= def.size()) {
        uint16_t number = def.u16(pos);
        if (number == kNoColumn) break;
        ByteView rec = def.sub(pos, 10, "long-value column map");
        for (auto& c : t.columns) {
            if (c.number == number) {
                c.lvOwnedMap = rec.u32(2);
                c.lvFreeMap = rec.u32(6);
            }
        }
        pos += 10;
    }

    std::stable_sort(t.columns.begin(), t.columns.end(),
                     [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
    return t;
}

TableDef readTableDef(const PageSource& source, uint32_t tdefPage, std::u16string name) {
    std::vector<uint32_t> pages;
    std::vector<uint8_t> bytes = assembleTableDef(source, tdefPage, &pages);
    TableDef t = parseTableDef(ByteView(bytes.data(), bytes.size()));
    t.name = std::move(name);
    t.tdefPage = tdefPage;
    t.tdefPages = std::move(pages);
    return t;
}

}  // namespace jet
