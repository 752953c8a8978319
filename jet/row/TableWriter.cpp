#include "jet/row/TableWriter.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "jet/Error.h"
#include "jet/catalog/TableDefReader.h"
#include "jet/index/IndexKey.h"
#include "jet/index/IndexWriter.h"
#include "jet/lval/LongValueField.h"
#include "jet/lval/LongValueWriter.h"
#include "jet/pager/DataPageView.h"
#include "jet/pager/DataPageWriter.h"
#include "jet/pager/PageAllocator.h"
#include "jet/pager/PageFile.h"
#include "jet/pager/Transaction.h"
#include "jet/pager/UsageMap.h"
#include "jet/row/RowDecoder.h"
#include "jet/row/RowEncoder.h"
#include "jet/row/RowLayout.h"
#include "jet/row/TableScan.h"
#include "text/Utf8.h"

namespace jet {

namespace {

using datapage::kUsefulFreeSpace;

[[noreturn]] void conflict() {
    throw Error(TableWriter::kConflictMessage);
}

std::string nameOf(const ColumnDef& c) {
    return text::toUtf8(c.name);
}

// Where a row is: its id (what indexes name) and the slot that holds its bytes.
struct Located {
    RowId head;
    RowId data;
    std::vector<uint8_t> bytes;
    bool relocated() const { return !(head == data); }
};

// The row `id` of table `def` as it is in the file now; a row that is gone (deleted, not a
// row of this table, never there) is a conflict.
Located locate(Transaction& tx, const TableDef& def, RowId id) {
    if (id.page == 0 || id.page >= tx.pageCount()) conflict();
    std::vector<uint8_t> image(kPageSize);
    tx.readPage(id.page, image.data());
    if (image[page::kType] != uint8_t(PageType::Data)) conflict();
    DataPageView view(ByteView(image.data(), kPageSize));
    if (view.owner() != def.tdefPage || id.slot >= view.rowCount()) conflict();
    const uint16_t w = view.slot(id.slot);
    // The row an id names is a head; relocated data is reached only through it.
    if ((w & kSlotDeleted) == kSlotDeleted || (w & kSlotNotHead)) conflict();
    Located at{id, id, {}};
    ByteView row = view.row(id.slot);
    std::vector<uint8_t> relocated;
    if (w & kSlotPointer) {
        bool deleted = false;
        row = followRelocation(tx, def, row.u32(rowformat::kPointer), relocated, deleted, &at.data);
        if (deleted) conflict();
        const DataPageView target(ByteView(relocated.data(), relocated.size()));
        if (!(target.slot(at.data.slot) & kSlotNotHead))
            throw CorruptError("row pointer to a row of its own");
    }
    at.bytes.assign(row.data(), row.data() + row.size());
    return at;
}

bool sameValue(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (auto* x = std::get_if<float>(&a))
        return std::memcmp(x, &std::get<float>(b), sizeof *x) == 0;
    if (auto* x = std::get_if<double>(&a))
        return std::memcmp(x, &std::get<double>(b), sizeof *x) == 0;
    if (auto* x = std::get_if<DateTime>(&a))
        return std::memcmp(&x->days, &std::get<DateTime>(b).days, sizeof(double)) == 0;
    return a == b;
}

bool sameValues(const std::vector<Value>& a, const std::vector<Value>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameValue(a[i], b[i])) return false;
    return true;
}

// The definition read afresh must still describe the columns the caller knows.
TableDef freshDefinition(Transaction& tx, const TableDef& known) {
    TableDef def = readTableDef(tx, known.tdefPage, known.name);
    bool same = def.columns.size() == known.columns.size();
    for (size_t i = 0; same && i < def.columns.size(); ++i)
        same = def.columns[i].number == known.columns[i].number &&
               def.columns[i].type == known.columns[i].type;
    if (!same)
        throw Error("The design of table '" + text::toUtf8(known.name) +
                    "' has been changed by another program. Open it again.");
    return def;
}

std::vector<Value> decodeRow(Transaction& tx, const TableDef& def, const Located& at) {
    RowDecoder decoder(def, tx);
    std::vector<Value> values;
    decoder.decode(ByteView(at.bytes.data(), at.bytes.size()), values);
    return values;
}

bool indexUsesAny(const TableDef& def, const RealIndexDef& index,
                  const std::vector<bool>& changed) {
    for (const auto& ic : index.columns)
        for (size_t k = 0; k < def.columns.size(); ++k)
            if (def.columns[k].number == ic.columnNumber && changed[k]) return true;
    return false;
}

// The entry a row has in an index now: by its key where the key can be computed, else by a
// walk over the leaves (a sort order whose codes the engine lacks).
std::optional<IndexEntry> currentEntry(IndexWriter& writer, const TableDef& def,
                                       const RealIndexDef& index, const std::vector<Value>& values,
                                       RowId head) {
    if (!indexIncludesRow(def, index, values)) return std::nullopt;
    try {
        return IndexEntry{encodeIndexKey(def, index, values), head, 0};
    } catch (const UnsupportedSortOrder&) {
        auto found = writer.findByRow(head);
        if (!found) throw CorruptError("a row has no entry in one of the table's indexes");
        return found;
    }
}

// What the new values need from an index, checked before anything is written.
struct IndexChange {
    size_t index = 0;
    std::optional<IndexEntry> remove;
    std::optional<IndexEntry> add;
    bool newKey = false;  // the key was not in the index before
};

IndexChange planInsert(IndexWriter& writer, const TableDef& def, size_t i,
                       const std::vector<Value>& values, RowId head) {
    const RealIndexDef& index = def.realIndexes[i];
    IndexChange change;
    change.index = i;
    bool nullKey = allKeyColumnsNull(def, index, values);
    if (nullKey && index.required())
        throw Error("Index or primary key cannot contain a Null value.");
    if (nullKey && index.ignoreNulls()) return change;
    IndexEntry e{encodeIndexKey(def, index, values), head, 0};
    bool present = writer.containsKey(e.key);
    if (present && index.unique() && !nullKey)
        throw Error(
            "The changes you requested to the table were not successful because they would create "
            "duplicate values in the index, primary key, or relationship.");
    change.newKey = !present;
    change.add = std::move(e);
    return change;
}

void writeCounters(Transaction& tx, const TableDef& def, uint32_t rowCount, uint32_t lastAuto,
                   const std::vector<uint32_t>& uniqueCounts) {
    uint8_t* p = tx.pageForWrite(def.tdefPage);
    storeLE32(p + tabledef::kRowCount, rowCount);
    storeLE32(p + tabledef::kLastAutoNumber, lastAuto);
    for (size_t i = 0; i < uniqueCounts.size(); ++i) {
        size_t at = tabledef::kHeaderSize + tabledef::counter::kSize * i +
                    tabledef::counter::kUniqueEntries;
        if (at + sizeof(uint32_t) > kPageSize)
            throw CorruptError("index counters past the first definition page");
        storeLE32(p + at, uniqueCounts[i]);
    }
}

// The frame every row operation shares: one transaction, the table's definition read afresh
// under the write lock, a writer for each index; at the end the planned index changes, the
// row count and the index counters, all committed together with the operation's own pages.
class RowChange {
public:
    RowChange(PageFile& file, const TableDef& known)
        : tx(file), alloc(tx), def(freshDefinition(tx, known)) {
        writers.reserve(def.realIndexes.size());
        for (const RealIndexDef& index : def.realIndexes)
            writers.emplace_back(tx, alloc, def.tdefPage, index);
    }

    struct CurrentRow {
        Located at;
        std::vector<Value> values;
    };

    // Row `id` found afresh, provided it still holds what the caller read (`expected`);
    // anything else is a conflict.
    CurrentRow rowAsRead(RowId id, const std::vector<Value>& expected) {
        CurrentRow row{locate(tx, def, id), {}};
        row.values = decodeRow(tx, def, row.at);
        if (!sameValues(row.values, expected)) conflict();
        return row;
    }

    // Applies the index changes (each index's removal before its addition), writes the row
    // count, the last AutoNumber and the indexes' unique-key counts, and commits.
    void commit(const std::vector<IndexChange>& plans, uint32_t rowCount, uint32_t lastAuto) {
        std::vector<uint32_t> counts;
        for (const auto& r : def.realIndexes)
            counts.push_back(r.uniqueEntryCount);
        for (const auto& plan : plans) {
            if (plan.remove) writers[plan.index].remove(*plan.remove);
            if (plan.add) writers[plan.index].insert(*plan.add);
            if (plan.newKey) ++counts[plan.index];
        }
        writeCounters(tx, def, rowCount, lastAuto, counts);
        tx.commit();
    }

    Transaction tx;
    PageAllocator alloc;
    TableDef def;
    std::vector<IndexWriter> writers;  // one per index of `def`
};

// Puts a row on a data page of the table with room, or on a new page.
RowId placeRow(Transaction& tx, PageAllocator& alloc, const TableDef& def,
               const std::vector<uint8_t>& row, uint16_t flags) {
    auto candidates = readUsageMap(tx, def.freeSpaceMap);
    int tries = 0;
    for (auto it = candidates.rbegin(); it != candidates.rend() && tries < 8; ++it, ++tries) {
        uint32_t page = *it;
        std::vector<uint8_t> image(kPageSize);
        tx.readPage(page, image.data());
        if (image[page::kType] != uint8_t(PageType::Data) ||
            ByteView(image.data(), kPageSize).u32(datapage::kOwner) != def.tdefPage)
            continue;
        if (datapage::freeSpace(image.data()) >= row.size() + datapage::kSlotSize) {
            uint8_t* w = tx.pageForWrite(page);
            auto slot = datapage::addRow(w, ByteView(row.data(), row.size()), flags);
            if (slot) {
                if (datapage::freeSpace(w) < kUsefulFreeSpace)
                    setUsageMapBit(tx, alloc, def.freeSpaceMap, page, false);
                return RowId{page, *slot};
            }
        }
        setUsageMapBit(tx, alloc, def.freeSpaceMap, page, false);
    }
    uint32_t page = alloc.allocate();
    uint8_t* w = tx.pageForWrite(page);
    datapage::init(w, def.tdefPage);
    setUsageMapBit(tx, alloc, def.ownedPagesMap, page, true);
    auto slot = datapage::addRow(w, ByteView(row.data(), row.size()), flags);
    if (!slot) throw Error("internal error: a row does not fit an empty page");
    if (datapage::freeSpace(w) >= kUsefulFreeSpace)
        setUsageMapBit(tx, alloc, def.freeSpaceMap, page, true);
    return RowId{page, *slot};
}

// Takes a row's slot off its data page; a page that got space back becomes a candidate for
// new rows again.
void removeSlot(Transaction& tx, PageAllocator& alloc, const TableDef& def, RowId slot) {
    datapage::removeRow(tx.pageForWrite(slot.page), slot.slot);
    std::vector<uint8_t> image(kPageSize);
    tx.readPage(slot.page, image.data());
    if (datapage::freeSpace(image.data()) >= kUsefulFreeSpace)
        setUsageMapBit(tx, alloc, def.freeSpaceMap, slot.page, true);
}

// In-row fields of the long-value columns: kept, or written anew for changed values.
std::vector<std::vector<uint8_t>> longFields(LongValueWriter& lv, const TableDef& def,
                                             const std::vector<Value>& values,
                                             const std::vector<bool>& rewrite,
                                             const std::vector<std::vector<uint8_t>>& kept) {
    std::vector<std::vector<uint8_t>> fields(def.columns.size());
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        if (!c.longValue() || isNull(values[i])) continue;
        if (!rewrite[i]) {
            fields[i] = kept[i];
            continue;
        }
        auto payload = encodeLongValuePayload(c, values[i]);
        fields[i] = lv.write(c, ByteView(payload.data(), payload.size()));
    }
    return fields;
}

// The row's bytes, its long values placed by the encoder's one rule: those kept in the row move
// out to the column's pages when the row would be too long.
std::vector<uint8_t> encodeRow(LongValueWriter& lv, const TableDef& def,
                               const std::vector<Value>& values,
                               std::vector<std::vector<uint8_t>>& fields) {
    std::vector<uint8_t> row;
    RowEncoder(def).encode(
        values, fields,
        [&](size_t i, ByteView payload) { return lv.write(def.columns[i], payload, false); }, row);
    return row;
}

// The bytes at the end of an encoded row that readers find from the row's end: the
// variable-column table (when the table has variable columns) and the null mask.
size_t trailerLength(const TableDef& def) {
    size_t mask = rowformat::nullMaskSize(def.maxColumns);
    return def.varColumnSlots > 0 ? mask + rowformat::kVariableTrailer +
                                        rowformat::kWordSize * size_t(def.varColumnSlots)
                                  : mask;
}

}  // namespace

RowId TableWriter::insert(std::vector<Value>& values) {
    RowChange change(file_, def_);
    const TableDef& def = change.def;
    if (values.size() != def.columns.size())
        throw Error("internal error: a row with the wrong number of values");
    uint32_t lastAuto = def.lastAutoNumber;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        if (c.flags & kColumnAutoLong && c.type == ColumnType::Long) {
            lastAuto = uint32_t(int64_t(lastAuto) + def.autoNumberIncrement);
            values[i] = int32_t(lastAuto);
        }
        RowEncoder::checkValue(c, values[i]);
    }

    // Every index is checked before the first page changes; the row id is only known once
    // the row has a place, so the plans take a placeholder.
    std::vector<IndexChange> plans;
    for (size_t i = 0; i < def.realIndexes.size(); ++i)
        plans.push_back(planInsert(change.writers[i], def, i, values, RowId{}));

    LongValueWriter lv(change.tx, change.alloc);
    std::vector<bool> all(def.columns.size(), true);
    auto fields = longFields(lv, def, values, all, {});
    auto row = encodeRow(lv, def, values, fields);
    RowId id = placeRow(change.tx, change.alloc, def, row, 0);

    for (auto& plan : plans)
        if (plan.add) plan.add->row = id;
    change.commit(plans, def.rowCount + 1, lastAuto);
    return id;
}

void TableWriter::update(RowId id, const std::vector<Value>& expected,
                         const std::vector<std::pair<size_t, Value>>& changes) {
    RowChange change(file_, def_);
    const TableDef& def = change.def;
    Transaction& tx = change.tx;
    auto [at, current] = change.rowAsRead(id, expected);

    std::vector<Value> values = current;
    std::vector<bool> changed(def.columns.size(), false);
    for (const auto& [i, v] : changes) {
        if (i >= def.columns.size()) throw Error("internal error: no such column");
        const ColumnDef& c = def.columns[i];
        if (c.autoNumber())
            throw Error("Field '" + nameOf(c) +
                        "' is based on an AutoNumber and cannot be changed.");
        RowEncoder::checkValue(c, v);
        if (sameValue(values[i], v)) continue;
        values[i] = v;
        changed[i] = true;
    }
    bool anything = false;
    for (bool b : changed)
        anything = anything || b;
    if (!anything) return;

    // Index plans first: a duplicate or an unknown sort order stops the update here.
    std::vector<IndexChange> plans;
    for (size_t i = 0; i < def.realIndexes.size(); ++i) {
        if (!indexUsesAny(def, def.realIndexes[i], changed)) continue;
        const RealIndexDef& index = def.realIndexes[i];
        auto before = currentEntry(change.writers[i], def, index, current, at.head);
        bool skipped = !indexIncludesRow(def, index, values);
        if (before && !skipped && encodeIndexKey(def, index, values) == before->key) continue;
        IndexChange plan = planInsert(change.writers[i], def, i, values, at.head);
        plan.remove = std::move(before);
        plans.push_back(std::move(plan));
    }

    // Long values: changed ones are freed and written anew, the others keep their field.
    std::vector<std::vector<uint8_t>> kept(def.columns.size());
    ByteView raw(at.bytes.data(), at.bytes.size());
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (def.columns[i].longValue() && !isNull(current[i])) {
            auto f = rawColumnBytes(def, raw, i);
            kept[i].assign(f.data(), f.data() + f.size());
        }
    LongValueWriter lv(tx, change.alloc);
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (changed[i] && def.columns[i].longValue() && !kept[i].empty())
            lv.free(def.columns[i], ByteView(kept[i].data(), kept[i].size()));
    auto fields = longFields(lv, def, values, changed, kept);
    auto row = encodeRow(lv, def, values, fields);

    uint8_t* dataPage = tx.pageForWrite(at.data.page);
    if (row.size() <= datapage::rowSpace(dataPage, at.data.slot)) {
        datapage::replaceRow(dataPage, at.data.slot, ByteView(row.data(), row.size()),
                             trailerLength(def));
    } else {
        RowId target = placeRow(tx, change.alloc, def, row, kSlotNotHead);
        if (at.relocated()) removeSlot(tx, change.alloc, def, at.data);
        datapage::pointTo(tx.pageForWrite(at.head.page), at.head.slot, target.packed());
    }

    change.commit(plans, def.rowCount, def.lastAutoNumber);
}

void TableWriter::remove(RowId id, const std::vector<Value>& expected) {
    RowChange change(file_, def_);
    const TableDef& def = change.def;
    auto [at, current] = change.rowAsRead(id, expected);

    std::vector<IndexChange> plans;
    for (size_t i = 0; i < def.realIndexes.size(); ++i) {
        IndexChange plan;
        plan.index = i;
        plan.remove = currentEntry(change.writers[i], def, def.realIndexes[i], current, at.head);
        if (plan.remove) plans.push_back(std::move(plan));
    }

    LongValueWriter lv(change.tx, change.alloc);
    ByteView raw(at.bytes.data(), at.bytes.size());
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (def.columns[i].longValue() && !isNull(current[i]))
            lv.free(def.columns[i], rawColumnBytes(def, raw, i));

    if (at.relocated()) removeSlot(change.tx, change.alloc, def, at.data);
    removeSlot(change.tx, change.alloc, def, at.head);

    change.commit(plans, def.rowCount > 0 ? def.rowCount - 1 : 0, def.lastAutoNumber);
}

}  // namespace jet
