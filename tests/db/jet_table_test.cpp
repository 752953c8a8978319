// The components over the real engine and a dictionary made with `vrk create`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "data/Criteria.h"
#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "platform/db/TField.h"
#include "tests/db/DbTestSupport.h"

using dbtest::ErrorCapture;
using dbtest::Rig;
using testsupport::TempDir;

namespace {

const std::vector<std::vector<std::string>> kEntries = {
    {"азь", "перед", "азь нареч. перед"},     {"кыл", "язык", "кыл сущ. язык"},
    {"кылбур", "слово", "кылбур сущ. слово"}, {"Кыӵе", "какой", "кыӵе мест. какой"},
    {"ӝуч", "", "ӝуч сущ. русский"},          {"ӟеч", "хороший; o'k", "ӟеч прил. хороший"},
};

// A fresh fixture dictionary in its own folder, or the reason it cannot be made here.
struct Fixture {
    TempDir dir;
    std::string file = (dir / "udm.vrk").string();
    std::string problem = dbtest::makeDictionary(file, kEntries);
};

// A fixture that could not be made is a failure, not a reason to skip.
#define REQUIRE_FIXTURE(fixture) ASSERT_EQ((fixture).problem, std::string())

// The article column of every row of the dictionary, read straight from the file.
std::vector<std::u16string> articles(const std::string& file) {
    auto database = jet::Database::open(file);
    const jet::TableDef def = database->table(dictionary::kTable);
    const int memo = def.columnIndex(dictionary::kMemo);
    std::vector<std::u16string> out;
    for (auto& row : database->readAll(def)) {
        const auto* text = std::get_if<std::u16string>(&row[size_t(memo)]);
        out.push_back(text ? *text : u"(null)");
    }
    return out;
}

}  // namespace

TEST(JetTable, OpensTheBareNameInTheWorkingDirectory) {
    Fixture f;
    REQUIRE_FIXTURE(f);
    dbtest::ScopedWorkingDirectory cwd(f.dir.path());
    Rig rig;  // the program's own settings
    rig.open();
    EXPECT_EQ(rig.table.RecordCount(), 6);
    std::vector<std::u16string> names;
    for (int i = 0; i < rig.table.FieldCount(); ++i)
        names.push_back(rig.table.Fields(i).FieldName());
    EXPECT_EQ(names, (std::vector<std::u16string>{dictionary::kCode, dictionary::kUdm,
                                                  dictionary::kRus, dictionary::kMemo}));
    EXPECT_EQ(rig.udm(), u"азь");
    EXPECT_EQ(rig.memo.text, u"азь нареч. перед");
    rig.table.setRecNo(5);
    EXPECT_TRUE(rig.table.FieldByName(dictionary::kRus).IsNull());
}

TEST(JetTable, MissingFileIsReportedTwiceWithTheEngineMessage) {
    TempDir empty;
    dbtest::ScopedWorkingDirectory cwd(empty.path());
    Rig rig;
    ErrorCapture errors;
    rig.load();
    const std::string expected =
        "Could not find file '" + (testsupport::fs::current_path() / "udm.vrk").string() + "'.";
    EXPECT_EQ(errors.messages, (std::vector<std::string>{expected, expected}));
    EXPECT_FALSE(rig.table.Active());
    // What the window meets afterwards: activation, then a search.
    try {
        rig.table.setRecNo(1);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "ADOTable1: Cannot perform this operation on a closed dataset");
    }
    rig.table.setFiltered(false);
    rig.table.setFilter(data::prefixCriterion(u"к"));
    rig.table.setFiltered(true);
    try {
        (void)rig.udm();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(e.what(),
                  "ADOTable1: Field '" + dbtest::utf8(dictionary::kUdmAsAsked) + "' not found");
    }
}

TEST(JetTable, FiltersTheRowsReadFromTheFile) {
    Fixture f;
    REQUIRE_FIXTURE(f);
    Rig rig(f.file);
    rig.open();
    auto apply = [&](const std::u16string& criterion) {
        rig.table.setFiltered(false);
        rig.table.setFilter(criterion);
        rig.table.setFiltered(true);
        return rig.table.RecordCount();
    };
    EXPECT_EQ(apply(data::prefixCriterion(u"КЫ")), 3);
    EXPECT_EQ(rig.udm(), u"кыл");
    EXPECT_EQ(apply(data::prefixCriterion(u"Ӝ")), 1);
    EXPECT_EQ(apply(data::substringCriterion(u"O'K")), 1);
    EXPECT_EQ(rig.udm(), u"ӟеч");
    EXPECT_EQ(apply(data::substringCriterion(u"")), 5);
}

TEST(JetTable, PostedArticleIsInTheFileBeforeTheCursorMoves) {
    Fixture f;
    REQUIRE_FIXTURE(f);
    Rig rig(f.file);
    rig.open();
    rig.table.setRecNo(2);
    ASSERT_TRUE(rig.memo.type(u"кыл сущ. язык; речь"));
    rig.table.Next();
    EXPECT_EQ(articles(f.file)[1], u"кыл сущ. язык; речь");
    EXPECT_EQ(rig.table.RecNo(), 3);
}

TEST(JetTable, NewEntryAndDeleteReachTheFile) {
    Fixture f;
    REQUIRE_FIXTURE(f);
    Rig rig(f.file);
    rig.open();
    rig.table.setFilter(data::prefixCriterion(u"нет"));
    rig.table.setFiltered(true);
    ASSERT_TRUE(rig.memo.type(u"только статья"));
    rig.table.setFiltered(false);
    EXPECT_EQ(articles(f.file).size(), 7u);
    EXPECT_EQ(rig.table.RecordCount(), 7);

    rig.table.Last();
    EXPECT_EQ(rig.table.FieldByName(dictionary::kMemo).AsString(), u"только статья");
    EXPECT_TRUE(rig.table.FieldByName(dictionary::kUdmAsAsked).IsNull());
    EXPECT_FALSE(rig.table.FieldByName(dictionary::kCode).IsNull());  // numbered by the engine
    rig.table.setRecNo(1);
    rig.table.Delete();
    const auto left = articles(f.file);
    ASSERT_EQ(left.size(), 6u);
    EXPECT_EQ(left[0], u"кыл сущ. язык");
    EXPECT_EQ(rig.udm(), u"кыл");
}

TEST(JetTable, ChangeByAnotherWriterSurfacesAsTheEngineConflict) {
    Fixture f;
    REQUIRE_FIXTURE(f);
    Rig rig(f.file);
    rig.open();
    {
        // Another process changes the first entry after we read it.
        auto other = jet::Database::open(f.file);
        const jet::TableDef def = other->table(dictionary::kTable);
        std::vector<jet::RowId> ids;
        std::vector<std::vector<jet::Value>> rows;
        other->scan(def, [&](jet::RowId id, std::vector<jet::Value>& values) {
            ids.push_back(id);
            rows.push_back(values);
            return false;
        });
        other->updateRow(def, ids[0], rows[0],
                         {{size_t(def.columnIndex(dictionary::kMemo)),
                           jet::Value(std::u16string(u"changed elsewhere"))}});
    }
    rig.memo.type(u"mine");
    try {
        rig.table.Next();
        ADD_FAILURE() << "the post went through";
    } catch (const jet::Error& e) {
        EXPECT_STREQ(e.what(),
                     "Row cannot be located for updating. Some values may have been changed "
                     "since it was last read.");
    }
    EXPECT_EQ(rig.table.State(), db::dsEdit);
    EXPECT_EQ(rig.table.RecNo(), 1);
    EXPECT_EQ(articles(f.file)[0], u"changed elsewhere");
}

// What another process does to entries after the table was read: an article changed, an entry
// removed. The entries were read whole when the table opened: each shows its article as it was
// then, and a change or a delete of either is the engine's conflict.
TEST(JetTable, EntriesChangedOrRemovedElsewhereAfterOpening) {
    Fixture f;
    REQUIRE_FIXTURE(f);
    Rig rig(f.file);
    rig.open();
    {
        auto other = jet::Database::open(f.file);
        const jet::TableDef def = other->table(dictionary::kTable);
        std::vector<std::pair<jet::RowId, std::vector<jet::Value>>> rows;
        other->scan(def, [&](jet::RowId id, std::vector<jet::Value>& values) {
            rows.emplace_back(id, values);
            return true;
        });
        other->updateRow(def, rows[1].first, rows[1].second,
                         {{dictionary::kMemoAt, jet::Value(std::u16string(u"changed elsewhere"))}});
        other->deleteRow(def, rows[2].first, rows[2].second);
    }
    const std::string conflict =
        "Row cannot be located for updating. Some values may have been changed since it was "
        "last read.";
    auto failure = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("none");
    };

    rig.table.setRecNo(2);
    EXPECT_EQ(rig.memo.text, u"кыл сущ. язык");
    ASSERT_TRUE(rig.memo.type(u"mine"));
    EXPECT_EQ(failure([&] { rig.table.Post(); }), conflict);
    rig.table.Cancel();
    EXPECT_EQ(rig.memo.text, u"кыл сущ. язык");

    rig.table.setRecNo(3);
    EXPECT_EQ(rig.memo.text, u"кылбур сущ. слово");
    ASSERT_TRUE(rig.memo.type(u"mine"));
    EXPECT_EQ(failure([&] { rig.table.Post(); }), conflict);
    rig.table.Cancel();
    EXPECT_EQ(failure([&] { rig.table.Delete(); }), conflict);
    EXPECT_EQ(rig.table.RecordCount(), 6);
    EXPECT_EQ(rig.udm(), u"кылбур");
    EXPECT_EQ(articles(f.file),
              (std::vector<std::u16string>{u"азь нареч. перед", u"changed elsewhere",
                                           u"кыӵе мест. какой", u"ӝуч сущ. русский",
                                           u"ӟеч прил. хороший"}));
}

TEST(JetTable, ChangeNeverPostedNeverReachesTheFile) {
    Fixture f;
    REQUIRE_FIXTURE(f);
    {
        Rig rig(f.file);
        rig.open();
        rig.memo.type(u"draft");
        rig.table.UpdateRecord();
    }  // the window goes away: the table closes without posting
    EXPECT_EQ(articles(f.file)[0], u"азь нареч. перед");
}

// The file renamed over (as mv or `vrk create --force` do) or deleted by another process while
// the table is open: the post is refused with the engine's message, the edit stays pending, and
// neither the new file nor the opened one changes.
TEST(JetTable, PostIntoAFileReplacedOrRemovedSinceOpeningIsRefused) {
    for (const bool renamedOver : {true, false}) {
        SCOPED_TRACE(renamedOver ? "renamed over" : "deleted");
        Fixture f;
        ASSERT_EQ(f.problem, "");
        Rig rig(f.file);
        rig.open();
        const std::string kept = (f.dir / "kept").string(), other = (f.dir / "new.vrk").string();
        ASSERT_EQ(::link(f.file.c_str(), kept.c_str()), 0);  // the opened file, seen afterwards
        const std::string before = testsupport::readFile(kept);
        std::string replacement;
        if (renamedOver) {
            ASSERT_EQ(dbtest::makeDictionary(other, {{"новый", "new", "новый файл"}}), "");
            replacement = testsupport::readFile(other);
            auto mv = testsupport::run({"mv", other, f.file});
            ASSERT_EQ(mv.exitCode, 0) << mv.err;
        } else {
            auto rm = testsupport::run({"rm", f.file});
            ASSERT_EQ(rm.exitCode, 0) << rm.err;
        }
        ASSERT_TRUE(rig.memo.type(u"mine"));
        try {
            rig.table.Post();
            ADD_FAILURE() << "the post went through";
        } catch (const jet::Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot store the change: the file '" + f.file +
                          (renamedOver ? "' was replaced by another file since it was opened. "
                                       : "' was removed since it was opened. ") +
                          "Open it again.");
        }
        EXPECT_EQ(rig.table.State(), db::dsEdit);
        EXPECT_TRUE(testsupport::readFile(kept) == before) << "the opened file was changed";
        if (renamedOver)
            EXPECT_TRUE(testsupport::readFile(f.file) == replacement) << "the new file was changed";
        else
            EXPECT_FALSE(std::filesystem::exists(f.file));
    }
}
