// Reading chosen columns: a scan that leaves the long values out, and one row read by its id as
// the file holds it at that moment.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/Error.h"
#include "jet/create/Creator.h"
#include "jet/format/Bytes.h"
#include "jet/format/DataPageFormat.h"
#include "jet/format/Format.h"
#include "tests/jet/WriteFixtures.h"
#include "tests/support/TestSupport.h"

using namespace jet;
using testsupport::TempDir;
using writefixtures::createDictionary;
using writefixtures::Row;

namespace {

using ScannedRows = std::vector<std::pair<RowId, Row>>;

ScannedRows scanned(const Database& db, const Table& def,
                    const std::vector<bool>* columns = nullptr) {
    ScannedRows rows;
    auto keep = [&](RowId id, Row& values) {
        rows.emplace_back(id, values);
        return true;
    };
    if (columns)
        db.scan(def, *columns, keep);
    else
        db.scan(def, keep);
    return rows;
}

const std::vector<bool> kShortColumns = {true, true, true, false};  // all but the article
const std::vector<bool> kArticleOnly = {false, false, false, true};

}  // namespace

// The short columns come as a full scan gives them, the article as Null, and no page of long
// values is read: with every one of them damaged, the full scan fails and this one does not.
TEST(ReadColumns, ScanWithoutLongValuesReadsNoLongValuePage) {
    TempDir dir;
    const std::string path = createDictionary(dir, 300, 21);
    std::string bytes = testsupport::readFile(path);
    size_t damaged = 0;
    for (size_t at = 0; at + kPageSize <= bytes.size(); at += kPageSize) {
        auto* page = reinterpret_cast<uint8_t*>(bytes.data()) + at;
        if (page[0] != uint8_t(PageType::Data) ||
            ByteView(page, kPageSize).u32(datapage::kOwner) != datapage::kLongValueOwner)
            continue;
        storeLE32(page + datapage::kOwner, 0x12345678);
        ++damaged;
    }
    ASSERT_GT(damaged, 10u);

    auto db = Database::open(path);
    const Table def = db->table(dictionary::kTable);
    const ScannedRows full = scanned(*db, def);
    testsupport::writeFile(path, bytes);
    try {
        scanned(*db, def);
        ADD_FAILURE() << "the long values were read without noticing the damage";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
    }
    const ScannedRows shortRows = scanned(*db, def, &kShortColumns);
    ASSERT_EQ(shortRows.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i) {
        Row expected = full[i].second;
        expected[dictionary::kMemoAt] = Null{};
        EXPECT_EQ(shortRows[i].first, full[i].first);
        EXPECT_EQ(shortRows[i].second, expected) << i;
    }
}

// Another open of the file (as another program) changes articles, moves rows off their pages
// and removes rows; each row read by its id then gives what a fresh scan gives, and a removed
// row or an id that names no row is no row.
TEST(ReadColumns, RowReadByItsIdIsTheStoredOne) {
    TempDir dir;
    const std::string path = createDictionary(dir, 200, 22);
    auto db = Database::open(path);
    const Table def = db->table(dictionary::kTable);
    const ScannedRows before = scanned(*db, def);
    std::vector<RowId> removed;
    {
        auto other = Database::open(path);
        for (size_t i = 0; i < before.size(); i += 3) {
            const auto& [id, row] = before[i];
            if (i % 9 == 0) {
                other->deleteRow(def, id, row);
                removed.push_back(id);
            } else if (i % 9 == 3) {
                // Grown beyond its page's room: the row moves elsewhere.
                other->updateRow(def, id, row,
                                 {{dictionary::kUdmAt, std::u16string(200, u'ӝ')},
                                  {dictionary::kRusAt, std::u16string(255, u'ж')}});
            } else {
                other->updateRow(def, id, row,
                                 {{dictionary::kMemoAt,
                                   std::u16string(u"чужая статья ") + char16_t(u'а' + i % 32)}});
            }
        }
    }
    const ScannedRows now = scanned(*db, def);
    ASSERT_EQ(now.size() + removed.size(), before.size());
    Row values;
    for (const auto& [id, row] : now) {
        ASSERT_TRUE(db->readRow(def, id, kArticleOnly, values)) << id.page << "/" << int(id.slot);
        EXPECT_EQ(values, (Row{Null{}, Null{}, Null{}, row[dictionary::kMemoAt]}));
        ASSERT_TRUE(db->readRow(def, id, {true, true, true, true}, values));
        EXPECT_EQ(values, row);
    }
    for (RowId id : removed)
        EXPECT_FALSE(db->readRow(def, id, kArticleOnly, values)) << id.page;
    const uint32_t pages = uint32_t(db->fileSize() / kPageSize);
    for (RowId id :
         {RowId{pages + 3, 0}, RowId{0, 0}, RowId{DatabaseInternals::definition(def).tdefPage, 0},
          RowId{now.front().first.page, 250}})
        EXPECT_FALSE(db->readRow(def, id, kArticleOnly, values)) << id.page;
}
