#include "jet/catalog/TableDefReader.h"

#include <algorithm>
#include <unordered_set>

#include "jet/format/Bytes.h"
#include "jet/format/Format.h"
#include "jet/pager/PageFile.h"

namespace jet {

using namespace tabledef;

namespace {
// Far above any real definition (255 columns and 32 indexes fit in a few pages).
constexpr size_t kMaxTdefPages = 256;

// A name: [byte length:2][UTF-16LE].
std::u16string readName(ByteView def, size_t& pos) {
    size_t length = def.u16(pos);
    ByteView bytes = def.sub(pos + kNameLength, length, "name");
    pos += kNameLength + length;
    std::u16string name(length / valueformat::kCharSize, u'\0');
    for (size_t i = 0; i < name.size(); ++i)
        name[i] = char16_t(loadLE16(bytes.data() + valueformat::kCharSize * i));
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
    c.rawType = d.u8(column::kType);
    c.type = ColumnType(c.rawType);
    c.number = d.u16(column::kNumber);
    c.varIndex = d.u16(column::kVarIndex);
    c.flags = d.u8(column::kFlags);
    c.extraFlags = d.u8(column::kExtraFlags);
    c.fixedOffset = d.u16(column::kFixedOffset);
    c.length = d.u16(column::kLength);
    if (c.type == ColumnType::Numeric) {
        c.precision = d.u8(column::kPrecision);
        c.scale = d.u8(column::kScale);
    } else if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
        c.sortOrder = d.u16(column::kSortOrder);
        c.sortVersion = d.u8(column::kSortVersion);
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
        if (page[page::kType] != uint8_t(PageType::TableDef))
            throw CorruptError("page " + std::to_string(current) +
                               " should hold a table definition but has page type " +
                               std::to_string(page[page::kType]));
        if (pages) pages->push_back(current);
        size_t from = out.empty() ? 0 : kPageHeader;
        out.insert(out.end(), page.begin() + long(from), page.end());
        ByteView head(page.data(), page.size());
        current = head.u32(kPageNext);
    }
    return out;
}

TableDef parseTableDef(ByteView def) {
    TableDef t;
    uint32_t declared = def.u32(kLength);
    if (declared > def.size() || declared < kHeaderSize)
        throw CorruptError("table definition length " + std::to_string(declared) +
                           " does not match its pages");
    def = def.sub(0, declared, "table definition");
    t.rowCount = def.u32(kRowCount);
    t.lastAutoNumber = def.u32(kLastAutoNumber);
    t.autoNumberIncrement = def.i32(kAutoNumberIncrement);
    t.tableType = def.u8(kTableType);
    t.maxColumns = def.u16(kMaxColumns);
    t.varColumnSlots = def.u16(kVarColumns);
    uint16_t columnCount = def.u16(kColumnCount);
    uint32_t logicalCount = def.u32(kLogicalIndexCount);
    uint32_t realCount = def.u32(kRealIndexCount);
    t.ownedPagesMap = def.u32(kOwnedPagesMap);
    t.freeSpaceMap = def.u32(kFreeSpaceMap);

    size_t pos = kHeaderSize;
    requireRecords(def, pos, realCount, counter::kSize + realindex::kSize, "indexes");
    t.realIndexes.resize(realCount);
    for (auto& ri : t.realIndexes) {
        ri.counterWord0 = def.u32(pos + counter::kWord0);
        ri.uniqueEntryCount = def.u32(pos + counter::kUniqueEntries);
        pos += counter::kSize;
    }

    requireRecords(def, pos, columnCount, column::kSize + kNameLength, "columns");
    t.columns.reserve(columnCount);
    for (uint16_t i = 0; i < columnCount; ++i) {
        t.columns.push_back(parseColumn(def.sub(pos, column::kSize, "column")));
        pos += column::kSize;
    }
    for (auto& c : t.columns)
        c.name = readName(def, pos);

    for (auto& ri : t.realIndexes) {
        ByteView b = def.sub(pos, realindex::kSize, "index");
        for (size_t k = 0; k < realindex::kMaxColumns; ++k) {
            const size_t slot = realindex::kColumns + realindex::kColumnSlotSize * k;
            uint16_t number = b.u16(slot);
            if (number == kNoColumn) continue;
            ri.columns.push_back(IndexColumn{number, b.u8(slot + realindex::kColumnOrder) != 0});
        }
        ri.usageMap = b.u32(realindex::kUsageMap);
        ri.rootPage = b.u32(realindex::kRootPage);
        ri.flags = b.u8(realindex::kFlags);
        pos += realindex::kSize;
    }

    requireRecords(def, pos, logicalCount, logicalindex::kSize + kNameLength, "logical indexes");
    t.logicalIndexes.resize(logicalCount);
    for (auto& li : t.logicalIndexes) {
        ByteView b = def.sub(pos, logicalindex::kSize, "logical index");
        li.number = b.u32(logicalindex::kNumber);
        li.realIndex = b.u32(logicalindex::kRealIndex);
        li.relatedTableType = b.u8(logicalindex::kRelatedTableType);
        li.relatedIndex = b.u32(logicalindex::kRelatedIndex);
        li.relatedTablePage = b.u32(logicalindex::kRelatedTablePage);
        li.cascadeUpdates = b.u8(logicalindex::kCascadeUpdates);
        li.cascadeDeletes = b.u8(logicalindex::kCascadeDeletes);
        li.type = b.u8(logicalindex::kType);
        if (li.realIndex >= realCount)
            throw CorruptError("logical index refers to index " + std::to_string(li.realIndex) +
                               " of " + std::to_string(realCount));
        pos += logicalindex::kSize;
    }
    for (auto& li : t.logicalIndexes)
        li.name = readName(def, pos);

    // Long-value column maps, up to the terminator.
    while (pos + sizeof(uint16_t) <= def.size()) {
        uint16_t number = def.u16(pos + lvmap::kColumnNumber);
        if (number == kNoColumn) break;
        ByteView rec = def.sub(pos, lvmap::kSize, "long-value column map");
        for (auto& c : t.columns) {
            if (c.number == number) {
                c.lvOwnedMap = rec.u32(lvmap::kOwnedPagesMap);
                c.lvFreeMap = rec.u32(lvmap::kFreeSpaceMap);
            }
        }
        pos += lvmap::kSize;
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
