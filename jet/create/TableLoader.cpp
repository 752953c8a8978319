#include "jet/create/TableLoader.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "jet/Error.h"
#include "jet/format/Format.h"
#include "jet/index/IndexKey.h"
#include "jet/lval/LongValueField.h"
#include "jet/lval/LongValueWriter.h"
#include "text/Utf8.h"

namespace jet::create {

TableLoader::TableLoader(Session& session, TableDef& def)
    : s_(session),
      def_(def),
      encoder_(def),
      lval_(def.columns.size()),
      lvOwned_(def.columns.size()),
      lvFree_(def.columns.size()),
      indexPages_(def.realIndexes.size()),
      entries_(def.realIndexes.size()) {
    for (const ColumnDef& c : def.columns)
        if (c.autoNumber() && c.type != ColumnType::Long)
            throw Error("Only Long AutoNumber columns can be loaded.");
}

size_t TableLoader::mapCount() const {
    size_t n = 2 + def_.realIndexes.size();
    for (const ColumnDef& c : def_.columns)
        if (c.longValue()) n += 2;
    return n;
}

void TableLoader::assignMaps(const std::vector<uint32_t>& pointers) {
    size_t k = 0;
    def_.ownedPagesMap = pointers[k++];
    def_.freeSpaceMap = pointers[k++];
    for (ColumnDef& c : def_.columns) {
        if (!c.longValue()) continue;
        c.lvOwnedMap = pointers[k++];
        c.lvFreeMap = pointers[k++];
    }
    for (RealIndexDef& r : def_.realIndexes)
        r.usageMap = pointers[k++];
}

std::vector<const UsageMapBuilder*> TableLoader::maps() const {
    std::vector<const UsageMapBuilder*> m = {&owned_, &free_};
    for (size_t i = 0; i < def_.columns.size(); ++i)
        if (def_.columns[i].longValue()) {
            m.push_back(&lvOwned_[i]);
            m.push_back(&lvFree_[i]);
        }
    for (const UsageMapBuilder& b : indexPages_)
        m.push_back(&b);
    return m;
}

void TableLoader::add(std::vector<Value>& row) {
    if (row.size() != def_.columns.size())
        throw Error("A row of table '" + text::toUtf8(def_.name) + "' needs " +
                    std::to_string(def_.columns.size()) + " values, not " +
                    std::to_string(row.size()) + ".");
    if (def_.rowCount == UINT32_MAX) throw Error("Too many rows.");
    for (size_t i = 0; i < row.size(); ++i) {
        const ColumnDef& c = def_.columns[i];
        if (!c.autoNumber()) continue;
        if (isNull(row[i])) {
            if (def_.lastAutoNumber >= uint32_t(INT32_MAX))
                throw Error("The AutoNumber of table '" + text::toUtf8(def_.name) + "' ran out.");
            def_.lastAutoNumber += uint32_t(def_.autoNumberIncrement);
            row[i] = int32_t(def_.lastAutoNumber);
        } else if (std::holds_alternative<int32_t>(row[i])) {
            int32_t v = std::get<int32_t>(row[i]);
            if (v > 0 && uint32_t(v) > def_.lastAutoNumber) def_.lastAutoNumber = uint32_t(v);
        }
    }
    for (size_t i = 0; i < row.size(); ++i) {
        RowEncoder::checkValue(def_.columns[i], row[i]);
        if (i < requiredColumns_.size() && requiredColumns_[i] && isNull(row[i]))
            throw Error("Column '" + text::toUtf8(def_.columns[i].name) + "' of table '" +
                        text::toUtf8(def_.name) + "' needs a value.");
    }
    checkRequired(row);

    // Long values: small ones in the row, unless the row then grows too long.
    std::vector<std::vector<uint8_t>>& fields = fields_;
    fields.assign(row.size(), {});
    for (size_t i = 0; i < row.size(); ++i) {
        const ColumnDef& c = def_.columns[i];
        if (!c.longValue() || isNull(row[i])) continue;
        std::vector<uint8_t> payload = encodeLongValuePayload(c, row[i]);
        if (longValueFormFor(payload.size()) == LongValueForm::Inline)
            fields[i] = inlineLongValueField(payload);
        else
            fields[i] = storeLongValue(i, payload);
    }
    encoder_.encode(
        row, fields,
        [this](size_t i, ByteView payload) {
            return storeLongValue(
                i, std::vector<uint8_t>(payload.data(), payload.data() + payload.size()));
        },
        rowBytes_);

    if (!data_.open || !data_.fits(rowBytes_.size())) {
        closeDataPage();
        data_.start(s_.pages.allocate(), def_.tdefPage);
    }
    const RowId id{data_.number, data_.add(rowBytes_.data(), rowBytes_.size())};
    ++def_.rowCount;

    for (size_t r = 0; r < def_.realIndexes.size(); ++r) {
        const RealIndexDef& index = def_.realIndexes[r];
        if (!indexIncludesRow(def_, index, row)) continue;
        entries_[r].push_back(IndexEntry{encodeIndexKey(def_, index, row), id, 0});
    }
}

void TableLoader::finishRows() {
    if (data_.open && data_.fits(1)) free_.add(data_.number);
    closeDataPage();
    for (size_t i = 0; i < lval_.size(); ++i) {
        if (!lval_[i].open) continue;
        if (lval_[i].fits(1)) lvFree_[i].add(lval_[i].number);
        closeLvalPage(i);
    }
}

void TableLoader::buildIndexes() {
    for (size_t r = 0; r < def_.realIndexes.size(); ++r) {
        RealIndexDef& index = def_.realIndexes[r];
        std::vector<IndexEntry>& entries = entries_[r];
        std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
            return compareEntries(a, b) < 0;
        });
        uint32_t distinct = 0;
        for (size_t k = 0; k < entries.size(); ++k) {
            if (k > 0 && entries[k].key == entries[k - 1].key) {
                if (index.unique() && !allNullKey(index, entries[k].key))
                    throw Error("The values of index '" + indexName(r) + "' of table '" +
                                text::toUtf8(def_.name) + "' are not unique.");
                continue;
            }
            ++distinct;
        }
        index.uniqueEntryCount = distinct;
        index.rootPage = s_.pages.allocate();
        UsageMapBuilder& map = indexPages_[r];
        map.add(index.rootPage);
        buildIndexTree(
            entries, def_.tdefPage, index.rootPage, [this] { return s_.pages.allocate(); },
            [this, &map](uint32_t page, const uint8_t* image) {
                map.add(page);
                s_.sink.write(page, image);
            });
        std::vector<IndexEntry>().swap(entries);
    }
}

std::string TableLoader::indexName(size_t real) const {
    for (const LogicalIndexDef& l : def_.logicalIndexes)
        if (l.realIndex == real) return text::toUtf8(l.name);
    return std::to_string(real);
}

bool TableLoader::allNullKey(const RealIndexDef& index, const std::vector<uint8_t>& key) {
    if (key.size() != index.columns.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (key[i] !=
            (index.columns[i].ascending ? indexpage::kAscendingNull : indexpage::kDescendingNull))
            return false;
    return true;
}

void TableLoader::checkRequired(const std::vector<Value>& row) const {
    for (size_t r = 0; r < def_.realIndexes.size(); ++r) {
        const RealIndexDef& index = def_.realIndexes[r];
        if (!index.required()) continue;
        for (const IndexColumn& ic : index.columns)
            for (size_t i = 0; i < def_.columns.size(); ++i)
                if (def_.columns[i].number == ic.columnNumber && isNull(row[i]))
                    throw Error("Column '" + text::toUtf8(def_.columns[i].name) + "' of table '" +
                                text::toUtf8(def_.name) + "' needs a value (index '" +
                                indexName(r) + "').");
    }
}

std::vector<uint8_t> TableLoader::storeLongValue(size_t column,
                                                 const std::vector<uint8_t>& payload) {
    const LongValueForm form = longValueFormFor(payload.size(), false);
    if (form != LongValueForm::Chain) {
        OpenPage& page = lval_[column];
        if (!page.open || !page.fits(payload.size())) {
            closeLvalPage(column);
            page.start(s_.pages.allocate(), datapage::kLongValueOwner);
        }
        const uint8_t slot = page.add(payload.data(), payload.size());
        return storedLongValueField(LongValueForm::SingleRow, payload.size(),
                                    RowId{page.number, slot});
    }
    std::vector<uint32_t> pages(longValueChainPages(payload.size()));
    for (uint32_t& p : pages)
        p = s_.pages.allocate();
    std::vector<uint8_t> images(pages.size() * kPageSize);
    size_t next = 0;
    std::vector<uint8_t> field =
        writeLongValueChain(ByteView(payload.data(), payload.size()), pages, [&](uint32_t) {
            uint8_t* image = images.data() + next++ * kPageSize;
            datapage::init(image, datapage::kLongValueOwner);
            return image;
        });
    for (size_t k = 0; k < pages.size(); ++k) {
        lvOwned_[column].add(pages[k]);
        s_.sink.write(pages[k], images.data() + k * kPageSize);
    }
    return field;
}

void TableLoader::closeDataPage() {
    if (!data_.open) return;
    owned_.add(data_.number);
    s_.sink.write(data_.number, data_.image.data());
    data_.open = false;
}

void TableLoader::closeLvalPage(size_t column) {
    OpenPage& page = lval_[column];
    if (!page.open) return;
    lvOwned_[column].add(page.number);
    s_.sink.write(page.number, page.image.data());
    page.open = false;
}

}  // namespace jet::create
