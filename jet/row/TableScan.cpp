#include "jet/row/TableScan.h"

#include <optional>
#include <set>
#include <string>

#include "jet/pager/DataPageView.h"
#include "jet/pager/PageFile.h"
#include "jet/pager/UsageMap.h"
#include "jet/row/RowDecoder.h"

namespace jet {

namespace {
constexpr uint32_t kScanRunPages = 128;  // at most this many pages are read at once
constexpr uint32_t kScanGapPages = 32;   // pages between two of the table's read along
constexpr int kMaxRelocationHops = 16;
// A row number is one byte: more slots than that cannot be addressed.
constexpr size_t kMaxSlots = size_t(RowId::kSlotMask) + 1;

bool ownPage(ByteView page, const TableDef& def) {
    return page.u8(page::kType) == uint8_t(PageType::Data) &&
           page.u32(datapage::kOwner) == def.tdefPage;
}

DataPageView tablePage(ByteView page, uint32_t number) {
    DataPageView view(page);
    if (view.rowCount() > kMaxSlots)
        throw CorruptError("data page " + std::to_string(number) + " claims " +
                           std::to_string(view.rowCount()) + " rows");
    return view;
}

}  // namespace

ByteView followRelocation(const PageSource& source, const TableDef& def, uint32_t pointer,
                          std::vector<uint8_t>& buffer, bool& deleted, RowId* at) {
    for (int hop = 0; hop < kMaxRelocationHops; ++hop) {
        RowId id = RowId::unpack(pointer);
        if (id.page == 0 || id.page >= source.pageCount())
            throw CorruptError("relocated row points to page " + std::to_string(id.page) +
                               ", outside the file");
        buffer.resize(kPageSize);
        source.readPage(id.page, buffer.data());
        ByteView page(buffer.data(), buffer.size());
        if (!ownPage(page, def))
            throw CorruptError("relocated row points to page " + std::to_string(id.page) +
                               ", which is not a data page of its table");
        DataPageView view = tablePage(page, id.page);
        ByteView row = view.row(id.slot);
        uint16_t word = view.slot(id.slot);
        if ((word & kSlotDeleted) == kSlotDeleted) {
            deleted = true;
            return {};
        }
        if (!(word & kSlotPointer)) {
            if (at) *at = id;
            return row;
        }
        pointer = row.u32(rowformat::kPointer);
    }
    throw CorruptError("relocated rows form a chain longer than " +
                       std::to_string(kMaxRelocationHops));
}

namespace {

// Where the data of every relocated row of the table lies: each pointer row followed to the end
// of its chain. Only Stored scans of tables that have relocated data need it.
// Calls `visit(page number, page, slot)` for every slot of the table's own data pages.
template <typename Visit>
void forEachSlot(const PageSource& source, const TableDef& def, const std::vector<uint32_t>& pages,
                 Visit visit) {
    std::vector<uint8_t> image(kPageSize);
    for (uint32_t number : pages) {
        source.readPage(number, image.data());
        ByteView page(image.data(), image.size());
        if (!ownPage(page, def)) continue;
        DataPageView view = tablePage(page, number);
        for (uint16_t slot = 0; slot < view.rowCount(); ++slot)
            visit(number, view, slot);
    }
}

std::set<RowId> relocationTargets(const PageSource& source, const TableDef& def,
                                  const std::vector<uint32_t>& pages) {
    std::set<RowId> targets;
    std::vector<uint8_t> overflow;
    forEachSlot(source, def, pages, [&](uint32_t, const DataPageView& view, uint16_t slot) {
        if ((view.slot(slot) & kSlotDeleted) != kSlotPointer) return;  // only live pointer rows
        bool deleted = false;
        RowId at;
        try {
            followRelocation(source, def, view.row(slot).u32(rowformat::kPointer), overflow,
                             deleted, &at);
            if (!deleted) targets.insert(at);
        } catch (const CorruptError&) {
            // A broken chain leads nowhere; reading the row by its id reports it.
        }
    });
    return targets;
}

// Relocated data: not a head, not a pointer, not deleted.
bool relocatedData(uint16_t word) {
    return (word & kSlotDeleted) == kSlotNotHead;
}
}  // namespace

std::vector<RowId> orphanedRowData(const PageSource& source, const TableDef& def) {
    const std::vector<uint32_t> pages = readUsageMap(source, def.ownedPagesMap);
    std::optional<std::set<RowId>> targets;
    std::vector<RowId> orphans;
    forEachSlot(source, def, pages, [&](uint32_t number, const DataPageView& view, uint16_t slot) {
        if (!relocatedData(view.slot(slot))) return;
        if (!targets) targets = relocationTargets(source, def, pages);
        const RowId id{number, uint8_t(slot)};
        if (!targets->count(id)) orphans.push_back(id);
    });
    return orphans;
}

void scanTable(const PageSource& source, const TableDef& def, RowDecoder& decoder,
               const RowVisitor& visit, ScanOrder order) {
    std::vector<uint32_t> pages = readUsageMap(source, def.ownedPagesMap);
    std::vector<uint8_t> run;
    std::vector<uint8_t> overflow;
    std::vector<Value> values;
    std::optional<std::set<RowId>> targets;  // found when the first relocated data turns up
    // The decoder reads long values from the run while it lasts, never after.
    struct Unlend {
        RowDecoder& decoder;
        ~Unlend() { decoder.lendPages(0, 0, nullptr); }
    } unlend{decoder};
    // One read takes a run of the table's pages together with the pages between them when the
    // gaps are short: those are usually the long values of the same rows. A scan that reads no
    // long values reads only the table's own pages.
    const uint32_t gap = decoder.readsLongValues() ? kScanGapPages : 1;
    size_t next = 0;
    while (next < pages.size()) {
        const uint32_t first = pages[next];
        size_t last = next;
        while (last + 1 < pages.size() && pages[last + 1] - pages[last] <= gap &&
               pages[last + 1] - first < kScanRunPages)
            ++last;
        const uint32_t span = pages[last] - first + 1;
        run.resize(size_t(span) * kPageSize);
        source.readPages(first, span, run.data());
        decoder.lendPages(first, span, run.data());
        for (size_t k = next; k <= last; ++k) {
            const uint32_t number = pages[k];
            ByteView page(run.data() + size_t(number - first) * kPageSize, kPageSize);
            // The map may still name pages that nothing or another table uses now.
            if (!ownPage(page, def)) continue;
            DataPageView view = tablePage(page, number);
            for (uint16_t slot = 0; slot < view.rowCount(); ++slot) {
                uint16_t word = view.slot(slot);
                if (order == ScanOrder::Stored) {
                    if (word & kSlotPointer) continue;  // pointer rows and deleted rows
                    if (word & kSlotNotHead) {
                        if (!targets) targets = relocationTargets(source, def, pages);
                        if (!targets->count(RowId{number, uint8_t(slot)})) continue;
                    }
                } else if (word & kSlotNotHead) {
                    continue;  // deleted, or relocated data reached through its pointer
                }
                ByteView row = view.row(slot);
                if (word & kSlotPointer) {
                    bool deleted = false;
                    row = followRelocation(source, def, row.u32(rowformat::kPointer), overflow,
                                           deleted);
                    if (deleted) continue;
                }
                decoder.decode(row, values);
                if (!visit(RowId{number, uint8_t(slot)}, values)) return;
            }
        }
        next = last + 1;
    }
}

bool readRow(const PageSource& source, const TableDef& def, RowId id, RowDecoder& decoder,
             std::vector<Value>& out) {
    if (id.page == 0 || id.page >= source.pageCount()) return false;
    std::vector<uint8_t> buffer(kPageSize);
    source.readPage(id.page, buffer.data());
    ByteView page(buffer.data(), buffer.size());
    if (!ownPage(page, def)) return false;
    DataPageView view = tablePage(page, id.page);
    if (id.slot >= view.rowCount()) return false;
    uint16_t word = view.slot(id.slot);
    if (word & kSlotNotHead) return false;
    ByteView row = view.row(id.slot);
    std::vector<uint8_t> overflow;
    if (word & kSlotPointer) {
        bool deleted = false;
        row = followRelocation(source, def, row.u32(rowformat::kPointer), overflow, deleted);
        if (deleted) return false;
    }
    decoder.decode(row, out);
    return true;
}

}  // namespace jet
