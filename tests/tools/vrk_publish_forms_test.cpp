// vrk publish with the grammar: the forms of a headword and its spellings without diacritics
// find its entry in every format.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/JsonReader.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/VrkPublishSupport.h"
#include "tests/tools/VrkTestSupport.h"
#include "text/Utf8.h"

namespace {

using namespace vrkpublish;
using testsupport::run;
using testsupport::TempDir;
using vrktest::kGrammar;

// ---- alternative headwords: the grammar's forms and the spellings without diacritics ---------

const std::vector<Row>& formRows() {
    static const std::vector<Row> r = {
        {"гурт", "деревня", "гурт сущ.\nдеревня"},
        {"ӟеч", "хороший", "ӟеч прил.\nхороший"},
        {"ӟеч", "хорошо", "ӟеч нареч.\nхорошо"},
        {"мыныны", "идти", "мыныны гл.\nидти"},
        // An article that names no part of speech takes the forms of every lexeme of its lemma.
        {"кызьпу", "берёза", "кызьпу\nберёза"},
        // A headword that is, but for case, a form of another entry (гуртъёс of гурт).
        {"Гуртъёс", "Гуртъёс", "Гуртъёс сущ.\nГуртъёс (село)"},
    };
    return r;
}

// A word as a text has it, and the headwords whose entries it must find, in table order.
const std::vector<std::pair<std::string, std::vector<std::string>>> kForms = {
    {"гуртъёсазы", {"гурт"}}, {"гуртын", {"гурт"}},  {"зеч", {"ӟеч", "ӟеч"}},
    {"мынӥз", {"мыныны"}},    {"мыниз", {"мыныны"}}, {"кызьпуос", {"кызьпу"}},
    {"ӟеч", {"ӟеч", "ӟеч"}},  {"гуртъёсазыыы", {}},
};

std::vector<std::string> formArticles(const std::vector<std::string>& headwords) {
    std::vector<std::string> out;
    for (const auto& r : formRows())
        if (std::find(headwords.begin(), headwords.end(), r.udm) != headwords.end() &&
            std::find(out.begin(), out.end(), r.article) == out.end())
            out.push_back(r.article);
    return out;
}

TEST(VrkPublish, FormsFindTheEntryInEveryFormat) {
    TempDir dir, home;
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
    fs::path file = makeDictionary(dir, formRows());
    for (const char* format : {"stardict", "dsl", "dictd"}) {
        auto r = publish(file, format, dir / format, {"--grammar", kGrammar});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(" other forms and "), std::string::npos) << r.out;
        // The Russian-Udmurt direction is as without the grammar.
        ASSERT_EQ(publish(file, format, dir / (std::string(format) + "-plain")).exitCode, 0);
        auto with = folderBytes(dir / format),
             without = folderBytes(dir / (std::string(format) + "-plain"));
        for (const auto& [name, bytes] : without) {
            if (name.find("rus-udm") != std::string::npos) {
                EXPECT_TRUE(with[name] == bytes) << name;
            }
        }
    }

    // The same file gives the same bytes with the grammar too (before sdcv leaves its caches).
    for (const char* format : {"stardict", "dsl", "dictd"}) {
        ASSERT_EQ(publish(file, format, dir / "again", {"--grammar", kGrammar}).exitCode, 0);
        EXPECT_TRUE(folderBytes(dir / format) == folderBytes(dir / "again")) << format;
        fs::remove_all(dir / "again");
    }

    // StarDict: the forms stand in the index beside the headwords (no .syn, which sdcv would read
    // whole at every start), each record counted by the .ifo; sdcv finds the article by a form.
    {
        EXPECT_FALSE(fs::exists(dir / "stardict/udm-udm-rus.syn"));
        const std::string idx = testsupport::readFile(dir / "stardict/udm-udm-rus.idx");
        size_t records = 0;
        for (size_t at = 0; at < idx.size(); at = idx.find('\0', at) + 9)
            ++records;
        EXPECT_GT(records, formRows().size());
        const std::string ifo = testsupport::readFile(dir / "stardict/udm-udm-rus.ifo");
        EXPECT_NE(ifo.find("\nwordcount=" + std::to_string(records) + "\n"), std::string::npos)
            << ifo;
        EXPECT_EQ(ifo.find("synwordcount"), std::string::npos);
    }
    if (testsupport::haveProgram("sdcv")) {
        for (const auto& [word, headwords] : kForms) {
            SCOPED_TRACE(word);
            auto got =
                run({"env", "HOME=" + home.path().string(), "sdcv", "-n", "-e", "-j", "--data-dir",
                     (dir / "stardict").string(), "-u", "udm (удмуртско-русский)", word});
            testsupport::Json answer = testsupport::parseJson(got.out);
            std::vector<std::string> found;
            for (const auto& a : answer.items) {
                std::string d = a["definition"].text;
                found.push_back(d.substr(d.find_first_not_of('\n')));
            }
            std::vector<std::string> want;
            if (!headwords.empty()) want.push_back(join(formArticles(headwords), "\n\n"));
            EXPECT_EQ(found, want);
        }
        // The index leaves out a form that is a headword but for case: a reader that folds case
        // would show the form's entry before the headword's own.
        auto own =
            run({"env", "HOME=" + home.path().string(), "sdcv", "-n", "-e", "-j", "--data-dir",
                 (dir / "stardict").string(), "-u", "udm (удмуртско-русский)", "Гуртъёс"});
        EXPECT_NE(own.out.find("\"definition\":\"\\nГуртъёс сущ."), std::string::npos) << own.out;
    }

    // DSL: the form is a headword line of the entry's card.
    DslDictionary dsl = parseDsl(testsupport::readFile(dir / "dsl/udm-udm-rus.dsl"));
    for (const auto& [word, headwords] : kForms) {
        SCOPED_TRACE(word);
        std::vector<std::string> found;
        for (const auto& c : dsl.cards)
            if (std::find(c.headwords.begin(), c.headwords.end(), *text::toUtf16(word)) !=
                c.headwords.end()) {
                std::string body;
                for (size_t k = 0; k < c.lines.size(); ++k)
                    body += (k ? "\n" : "") + text::toUtf8(c.lines[k]);
                found.push_back(body);
            }
        EXPECT_EQ(found, formArticles(headwords));
    }

    // dictd: dict finds the definition by the form.
    if (haveDictd()) {
        const DictdServer server(dir, dir / "dictd", {{"udm", "udm-udm-rus"}});
        ASSERT_EQ(server.list().exitCode, 0) << server.list().err;
        for (const auto& [word, headwords] : kForms) {
            SCOPED_TRACE(word);
            std::vector<std::string> want;
            for (const auto& r : formRows())
                if (std::find(headwords.begin(), headwords.end(), r.udm) != headwords.end())
                    want.push_back(r.udm + "\n" + r.article);
            auto got = server.dict({"-d", "udm", word});
            EXPECT_EQ(dictDefinitions(got.out), want);
        }
    }

    // A grammar that cannot be read leaves no output.
    testsupport::writeFile(dir / "cut.morph", testsupport::readFile(kGrammar).substr(0, 1000));
    auto bad = publish(file, "stardict", dir / "bad", {"--grammar", (dir / "cut.morph").string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("cannot read the grammar"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir / "bad"));
}

}  // namespace
