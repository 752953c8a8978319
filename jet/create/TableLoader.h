#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "jet/Value.h"
#include "jet/catalog/TableDef.h"
#include "jet/create/PageSink.h"
#include "jet/index/IndexPage.h"
#include "jet/pager/UsageMapBuilder.h"
#include "jet/row/RowEncoder.h"

namespace jet::create {

// Loads the rows of one table into a new file as they come: data pages filled in order, long
// values stored beside them, index entries kept until the indexes are built at the end, and
// the usage maps of all of it gathered for the holder pages.
class TableLoader {
public:
    TableLoader(Session& session, TableDef& def);

    void setRequiredColumns(std::vector<bool> required) { requiredColumns_ = std::move(required); }

    // The usage maps this table needs, in the order Access keeps them on the holder page:
    // owned pages, pages with room, per Memo/OLE column its owned and free maps, per index one.
    size_t mapCount() const;
    void assignMaps(const std::vector<uint32_t>& pointers);
    // Map records, in the order of assignMaps.
    std::vector<const UsageMapBuilder*> maps() const;

    // Stores a row: one Value per column; a Null AutoNumber gets the table's next number.
    // Throws jet::Error for a value that does not fit its column or a missing required one.
    void add(std::vector<Value>& row);

    // Writes the pages still open; the last page of each kind stays listed as having room.
    void finishRows();

    // Builds every index of the table from the entries of the rows added; throws jet::Error
    // when a unique index meets a repeated key.
    void buildIndexes();

private:
    std::string indexName(size_t real) const;

    // A key made of nothing but null flags: such keys may repeat in a unique index.
    static bool allNullKey(const RealIndexDef& index, const std::vector<uint8_t>& key);

    void checkRequired(const std::vector<Value>& row) const;

    std::vector<uint8_t> storeLongValue(size_t column, const std::vector<uint8_t>& payload);

    void closeDataPage();
    void closeLvalPage(size_t column);

    Session& s_;
    TableDef& def_;
    RowEncoder encoder_;
    OpenPage data_;
    std::vector<OpenPage> lval_;
    UsageMapBuilder owned_, free_;
    std::vector<UsageMapBuilder> lvOwned_, lvFree_, indexPages_;
    std::vector<std::vector<IndexEntry>> entries_;
    std::vector<std::vector<uint8_t>> fields_;
    std::vector<uint8_t> rowBytes_;
    std::vector<bool> requiredColumns_;
};

}  // namespace jet::create
