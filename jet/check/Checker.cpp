#include "jet/check/Checker.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "jet/DatabaseImpl.h"
#include "jet/Error.h"
#include "jet/catalog/TableDefReader.h"
#include "jet/index/IndexKey.h"
#include "jet/index/IndexTree.h"
#include "jet/pager/DataPageView.h"
#include "jet/pager/Header.h"
#include "jet/pager/PageFile.h"
#include "jet/pager/UsageMap.h"
#include "jet/row/RowDecoder.h"
#include "jet/row/RowLayout.h"
#include "jet/row/TableScan.h"
#include "text/Utf8.h"

namespace jet {

namespace {

constexpr int kMaxTreeDepth = 40;
constexpr size_t kMaxProblemsPerIndex = 20;

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

std::string rowName(RowId id) {
    return "row " + std::to_string(id.page) + ":" + std::to_string(id.slot);
}

// Every page of an index tree, walked from the root.
std::set<uint32_t> treePages(const PageSource& source, uint32_t root) {
    std::set<uint32_t> pages;
    std::vector<std::pair<uint32_t, int>> todo{{root, 0}};
    std::vector<uint8_t> image(kPageSize);
    while (!todo.empty()) {
        auto [page, depth] = todo.back();
        todo.pop_back();
        if (depth > kMaxTreeDepth || page == 0 || page >= source.pageCount() ||
            !pages.insert(page).second)
            continue;
        source.readPage(page, image.data());
        IndexPage p = decodeIndexPage(ByteView(image.data(), kPageSize));
        if (p.leaf) continue;
        for (const auto& e : p.entries)
            todo.push_back({e.child, depth + 1});
        if (p.tailPage) todo.push_back({p.tailPage, depth + 1});
    }
    return pages;
}

class Check {
public:
    Check(const Database& db, const std::function<void(uint64_t)>& rowsChecked)
        : db_(db),
          impl_(DatabaseInternals::of(db)),
          file_(*impl_.file),
          rowsChecked_(rowsChecked) {}

    CheckReport run() {
        // Under the read lock throughout: a commit of another process is seen whole or not at all.
        DatabaseInternals::Impl::ReadLock lock(impl_);
        std::vector<uint8_t> raw(kPageSize);
        file_.readPage(0, raw.data());
        auto header = Header::parse(ByteView(raw.data(), raw.size()));
        if (!header) {
            problem("the header page is not a Jet 4.0 header");
            return report_;
        }
        guard("global free-pages map", [&] {
            for (uint32_t p : readUsageMap(file_, header->freePagesMap, true))
                freePages_.insert(p);
        });
        for (const CatalogEntry& e : db_.catalog()) {
            if (e.type != kObjectTypeTable || e.parentId != kTablesContainerId) continue;
            std::string name = text::toUtf8(e.name);
            guard("table '" + name + "'", [&] { checkTable(e); });
        }
        for (const auto& [page, owner] : used_)
            if (freePages_.count(page))
                problem("page " + std::to_string(page) + " (" + owner +
                        ") is listed as free in the global map");
        return report_;
    }

private:
    template <typename F>
    void guard(const std::string& what, F&& f) {
        try {
            f();
        } catch (const std::exception& ex) {
            problem(what + ": " + ex.what());
        }
    }

    void problem(std::string text) { report_.problems.push_back(std::move(text)); }
    void note(std::string text) { report_.notes.push_back(std::move(text)); }

    void use(uint32_t page, const std::string& owner) {
        auto [it, fresh] = used_.emplace(page, owner);
        if (!fresh && it->second != owner)
            problem("page " + std::to_string(page) + " belongs both to " + it->second + " and to " +
                    owner);
    }

    void checkTable(const CatalogEntry& entry) {
        const std::string name = text::toUtf8(entry.name);
        TableDef def = readTableDef(file_, uint32_t(entry.id), entry.name);
        for (uint32_t p : def.tdefPages)
            use(p, "definition of '" + name + "'");

        // Data pages: the owned map lists exactly pages of this table.
        std::vector<uint8_t> image(kPageSize);
        for (uint32_t page : readUsageMap(file_, def.ownedPagesMap)) {
            use(page, "data of '" + name + "'");
            file_.readPage(page, image.data());
            if (image[page::kType] != uint8_t(PageType::Data) ||
                ByteView(image.data(), kPageSize).u32(datapage::kOwner) != def.tdefPage)
                problem("'" + name + "': page " + std::to_string(page) +
                        " is in the table's map but is not one of its data pages");
        }
        for (uint32_t page : readUsageMap(file_, def.freeSpaceMap)) {
            if (!used_.count(page) || used_[page] != "data of '" + name + "'")
                problem("'" + name + "': free-space map lists page " + std::to_string(page) +
                        ", which is not one of its data pages");
        }

        // Rows, with their long values read in full.
        std::map<RowId, std::vector<Value>> rows;
        RowDecoder decoder(def, file_);
        scanTable(file_, def, decoder, [&](RowId id, std::vector<Value>& v) {
            rows.emplace(id, v);
            if (rowsChecked_) rowsChecked_(++rowCount_);
            return true;
        });
        // Access lets the stored count drift from the rows, in user tables too, and every reader
        // goes by the rows: worth a note, not damage. System tables are left out: their counts
        // are Access's own business.
        if (def.tableType != tabledef::kTableTypeSystem && def.rowCount != rows.size())
            note("'" + name + "': the definition counts " + std::to_string(def.rowCount) +
                 " rows, the table holds " + std::to_string(rows.size()));
        // Relocated data that no row leads to is no row; it is left by a write cut short.
        for (RowId id : orphanedRowData(file_, def))
            problem("'" + name + "': " + rowName(id) +
                    " holds relocated row data that no row points to");
        checkLongValues(def, name);

        for (size_t i = 0; i < def.realIndexes.size(); ++i)
            guard("'" + name + "' index " + std::to_string(i),
                  [&] { checkIndex(def, name, i, rows); });
    }

    // Long-value pages are listed in their column's map, and every value of a row lies on them.
    void checkLongValues(const TableDef& def, const std::string& name) {
        for (const ColumnDef& c : def.columns) {
            if (!c.longValue()) continue;
            const std::string owner = "long values of '" + name + "'." + text::toUtf8(c.name);
            std::vector<uint8_t> image(kPageSize);
            for (uint32_t page : readUsageMap(file_, c.lvOwnedMap)) {
                use(page, owner);
                file_.readPage(page, image.data());
                if (image[page::kType] != uint8_t(PageType::Data) ||
                    ByteView(image.data(), kPageSize).u32(datapage::kOwner) !=
                        datapage::kLongValueOwner)
                    problem(owner + ": page " + std::to_string(page) +
                            " is in the column's map but is not a long-value page");
            }
        }
    }

    void checkIndex(const TableDef& def, const std::string& name, size_t i,
                    const std::map<RowId, std::vector<Value>>& rows) {
        const RealIndexDef& index = def.realIndexes[i];
        const std::string what = "'" + name + "' index " + std::to_string(i);
        for (const auto& p : verifyIndexTree(file_, index.rootPage))
            problem(what + ": " + p);
        auto pages = treePages(file_, index.rootPage);
        auto mapped = readUsageMap(file_, index.usageMap);
        std::set<uint32_t> inMap(mapped.begin(), mapped.end());
        for (uint32_t p : pages) {
            use(p, "index " + std::to_string(i) + " of '" + name + "'");
            if (index.usageMap && !inMap.count(p))
                problem(what + ": tree page " + std::to_string(p) + " is missing from its map");
        }
        for (uint32_t p : inMap)
            if (!pages.count(p))
                problem(what + ": its map lists page " + std::to_string(p) +
                        ", which is not in the tree");

        auto entries = readIndexEntries(file_, index.rootPage);
        std::map<RowId, std::vector<std::vector<uint8_t>>> byRow;
        for (const auto& e : entries)
            byRow[e.row].push_back(e.key);
        size_t reported = 0;
        auto report = [&](std::string text) {
            if (reported++ < kMaxProblemsPerIndex) problem(what + ": " + text);
        };
        for (const auto& [id, keys] : byRow)
            if (!rows.count(id))
                report("an entry names " + rowName(id) + ", which is not a live row");
        for (const auto& [id, values] : rows) {
            const bool included = indexIncludesRow(def, index, values);
            auto it = byRow.find(id);
            const size_t count = it == byRow.end() ? 0 : it->second.size();
            if (count != (included ? 1u : 0u)) {
                report(rowName(id) + " has " + std::to_string(count) + " entries, expected " +
                       (included ? "1" : "0"));
                continue;
            }
            if (!included) continue;
            try {
                auto key = encodeIndexKey(def, index, values);
                if (key != it->second.front())
                    report(rowName(id) + " has key " + hex(it->second.front()) +
                           ", its values give " + hex(key));
            } catch (const UnsupportedSortOrder&) {
                // Keys of this sort order cannot be recomputed; the entry's presence is checked.
            }
        }
        if (reported > kMaxProblemsPerIndex)
            problem(what + ": " + std::to_string(reported - kMaxProblemsPerIndex) +
                    " more problems");
    }

    const Database& db_;
    const DatabaseInternals::Impl& impl_;
    const PageFile& file_;
    const std::function<void(uint64_t)>& rowsChecked_;
    uint64_t rowCount_ = 0;
    std::set<uint32_t> freePages_;
    std::map<uint32_t, std::string> used_;
    CheckReport report_;
};

}  // namespace

CheckReport checkDatabaseReport(const Database& db,
                                const std::function<void(uint64_t)>& rowsChecked) {
    return Check(db, rowsChecked).run();
}

std::vector<std::string> checkDatabase(const Database& db) {
    return Check(db, {}).run().problems;
}

}  // namespace jet
