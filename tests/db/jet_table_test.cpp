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
#include "text/Utf8.h"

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
    const jet::Table def = database->table(dictionary::kTable);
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
        const jet::Table def = other->table(dictionary::kTable);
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

// Another process changes entries after the table was read: through a second open of the file,
// one change at a time, addressed by the entry's place in the engine's order.
struct Elsewhere {
    std::string file;
    void change(size_t entry, const char16_t* article) const {
        apply(entry, [&](jet::Database& db, const jet::Table& def, jet::RowId id,
                         const std::vector<jet::Value>& row) {
            db.updateRow(def, id, row,
                         {{dictionary::kMemoAt, jet::Value(std::u16string(article))}});
        });
    }
    void remove(size_t entry) const {
        apply(entry, [](jet::Database& db, const jet::Table& def, jet::RowId id,
                        const std::vector<jet::Value>& row) { db.deleteRow(def, id, row); });
    }

private:
    template <typename F>
    void apply(size_t entry, F f) const {
        auto db = jet::Database::open(file);
        const jet::Table def = db->table(dictionary::kTable);
        std::vector<std::pair<jet::RowId, std::vector<jet::Value>>> rows;
        db->scan(def, [&](jet::RowId id, std::vector<jet::Value>& values) {
            rows.emplace_back(id, values);
            return true;
        });
        f(*db, def, rows.at(entry).first, rows.at(entry).second);
    }
};

std::string failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "none";
}

const std::string kConflict =
    "Row cannot be located for updating. Some values may have been changed since it was last "
    "read.";

// The articles are not held: an entry shows its article as the file holds it when the entry
// becomes current, and keeps showing that while it stays current. A change is checked against
// what was shown, so another process's change made before the entry was shown is no conflict,
// one made while it is shown is; Esc then puts back what was shown. An entry removed elsewhere
// shows no article, and neither its change nor its deletion can be made.
TEST(JetTable, EntriesChangedOrRemovedElsewhereAfterOpening) {
    Fixture f;
    REQUIRE_FIXTURE(f);
    const Elsewhere elsewhere{f.file};
    Rig rig(f.file);
    rig.open();
    elsewhere.change(1, u"changed elsewhere");
    elsewhere.remove(2);

    rig.table.setRecNo(2);
    EXPECT_EQ(rig.memo.text, u"changed elsewhere");
    ASSERT_TRUE(rig.memo.type(u"mine"));
    EXPECT_EQ(failureOf([&] { rig.table.Post(); }), "none");
    elsewhere.change(1, u"changed again");
    EXPECT_EQ(rig.memo.text, u"mine");
    ASSERT_TRUE(rig.memo.type(u"mine too"));
    EXPECT_EQ(failureOf([&] { rig.table.Post(); }), kConflict);
    rig.table.Cancel();
    EXPECT_EQ(rig.memo.text, u"mine");
    rig.table.Next();
    rig.table.Prior();
    EXPECT_EQ(rig.memo.text, u"changed again");

    rig.table.setRecNo(3);
    EXPECT_EQ(rig.udm(), u"кылбур");
    EXPECT_EQ(rig.memo.text, u"");
    ASSERT_TRUE(rig.memo.type(u"mine"));
    EXPECT_EQ(failureOf([&] { rig.table.Post(); }), kConflict);
    rig.table.Cancel();
    EXPECT_EQ(failureOf([&] { rig.table.Delete(); }), kConflict);
    EXPECT_EQ(rig.table.RecordCount(), 6);
    EXPECT_EQ(rig.udm(), u"кылбур");
    EXPECT_EQ(articles(f.file), (std::vector<std::u16string>{
                                    u"азь нареч. перед", u"changed again", u"кыӵе мест. какой",
                                    u"ӝуч сущ. русский", u"ӟеч прил. хороший"}));
}

// Only the headwords and the Russian words are held; a list of the articles and a search in
// them read the file as it is then.
TEST(JetTable, ArticlesStayInTheFileAndAreSearchedThere) {
    Fixture f;
    REQUIRE_FIXTURE(f);
    Rig rig(f.file);
    rig.open();
    size_t held = 0;
    for (const auto& entry : kEntries)
        held += text::toUtf16(entry[0])->size() + text::toUtf16(entry[1])->size();
    EXPECT_EQ(rig.table.TextBytes(), held * sizeof(char16_t));

    const Elsewhere elsewhere{f.file};
    elsewhere.change(0, u"азь сущ. перёд");
    elsewhere.remove(1);
    rig.link.setBufferCount(6);
    rig.table.First();
    std::vector<std::u16string> listed;
    for (int row = 0; row < rig.link.RecordCount(); ++row)
        listed.push_back(rig.link.RecordText(row, dictionary::kMemoAt));
    // The current entry keeps the article it showed; the others are read as they are now.
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"азь нареч. перед", u"", u"кылбур сущ. слово",
                                                   u"кыӵе мест. какой", u"ӝуч сущ. русский",
                                                   u"ӟеч прил. хороший"}));

    rig.table.setFilter(std::u16string(dictionary::kMemo) + u" LIKE '*СУЩ*'");
    rig.table.setFiltered(true);
    std::vector<std::u16string> found;
    for (rig.table.First(); !rig.table.Eof(); rig.table.Next())
        found.push_back(rig.udm());
    EXPECT_EQ(found, (std::vector<std::u16string>{u"азь", u"кылбур", u"ӝуч"}));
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
