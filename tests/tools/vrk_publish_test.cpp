// vrk publish: the dictionary read back by sdcv (StarDict) and by a DSL parser written here,
// the same bytes from the same file, and the command's refusals. dictd is read back in
// vrk_publish_dictd_test.cpp, the forms the grammar adds in vrk_publish_forms_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/create/Creator.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/VrkPublishSupport.h"
#include "text/Utf8.h"

namespace {

using namespace vrkpublish;
using testsupport::run;
using testsupport::TempDir;

// ---- StarDict, read by sdcv --------------------------------------------------------------

// sdcv's answer for one word in one dictionary: the article it prints, or nullopt.
std::optional<std::string> sdcvArticle(const TempDir& home, const fs::path& data,
                                       const std::string& book, const std::string& word) {
    auto r = run({"env", "HOME=" + home.path().string(), "sdcv", "-n", "-e", "--data-dir",
                  data.string(), "-u", book, word});
    const std::string head = "-->" + book + "\n-->" + word + "\n\n";
    auto at = r.out.find(head);
    if (r.exitCode != 0 || at == std::string::npos) return std::nullopt;
    std::string article = r.out.substr(at + head.size());
    if (article.size() >= 2 && article.ends_with("\n\n")) article.resize(article.size() - 2);
    return article;
}

TEST(VrkPublish, SdcvPrintsEachArticleAsStored) {
    if (!testsupport::haveProgram("sdcv")) GTEST_SKIP() << "sdcv is not installed";
    TempDir dir, home;
    fs::path file = makeDictionary(dir, rows());
    {
        // The file holds the articles' line breaks as CR LF, as Access does; sdcv must show LF.
        jet::OpenOptions o;
        o.readOnly = true;
        auto db = jet::Database::open(file.string(), o);
        auto stored = db->readAll(db->table(dictionary::kTable));
        ASSERT_EQ(std::get<std::u16string>(stored[0][3]), u"ӝуж прил.\r\n1) высокий\r\n2) большой");
    }
    auto r = publish(file, "stardict", dir / "sd");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, summaryFor(dir / "sd"));
    EXPECT_EQ(r.err, "");

    const std::string ifo = testsupport::readFile(dir / "sd/udm-udm-rus.ifo");
    EXPECT_TRUE(ifo.starts_with("StarDict's dict ifo file\nversion=2.4.2\n")) << ifo;
    EXPECT_NE(ifo.find("\nwordcount=9\n"), std::string::npos) << ifo;  // the homonyms are one
    EXPECT_NE(ifo.find("\nidxfilesize=" +
                       std::to_string(fs::file_size(dir / "sd/udm-udm-rus.idx")) + "\n"),
              std::string::npos);
    EXPECT_NE(ifo.find("\nsametypesequence=m\n"), std::string::npos);
    EXPECT_NE(ifo.find("\nbookname=udm (удмуртско-русский)\n"), std::string::npos);

    for (const auto& l : kLookups) {
        SCOPED_TRACE(l.word);
        std::string want =
            l.russian ? join(entriesOf(l.word), "\n\n") : join(articlesOf(l.word), "\n\n");
        ASSERT_FALSE(want.empty());
        auto got =
            sdcvArticle(home, dir / "sd",
                        l.russian ? "udm (русско-удмуртский)" : "udm (удмуртско-русский)", l.word);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, want);
    }
    // Left out: the row without an article; a Russian word is not an Udmurt headword.
    EXPECT_FALSE(sdcvArticle(home, dir / "sd", "udm (удмуртско-русский)", "тыр"));
    EXPECT_FALSE(sdcvArticle(home, dir / "sd", "udm (удмуртско-русский)", "хорошо"));

    // dictzip's own check of the random-access files.
    if (testsupport::haveProgram("dictzip"))
        for (const char* name : {"sd/udm-udm-rus.dict.dz", "sd/udm-rus-udm.dict.dz"}) {
            auto t = run({"dictzip", "-t", (dir / name).string()});
            EXPECT_EQ(t.exitCode, 0) << name << t.err;
        }
}

// The index's order is StarDict's: ASCII case ignored first, then the bytes; and a .dict.dz
// spanning many chunks is read right at every article.
TEST(VrkPublish, StarDictIndexOrderAndLargeData) {
    if (!testsupport::haveProgram("sdcv")) GTEST_SKIP() << "sdcv is not installed";
    TempDir dir, home;
    std::vector<Row> entries;
    std::vector<std::string> words = {"b", "B", "a", "ab", "Ab", "A", "ӧ", "Ӧ", "z", "Z1", "я"};
    for (int i = 0; i < 400; ++i) {
        std::string article =
            "статья " + std::to_string(i) + " " + std::string(size_t(500 + i * 7 % 300), 'x');
        entries.push_back(
            {words[size_t(i) % words.size()] + (i < int(words.size()) ? "" : std::to_string(i)), "",
             article});
    }
    fs::path file = makeDictionary(dir, entries);
    ASSERT_EQ(publish(file, "stardict", dir / "sd", {"--direction", "udm-rus"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(dir / "sd/udm-rus-udm.ifo"));

    // Read the index back and check its order.
    const std::string idx = testsupport::readFile(dir / "sd/udm-udm-rus.idx");
    std::vector<std::string> keys;
    for (size_t at = 0; at < idx.size();) {
        size_t end = idx.find('\0', at);
        ASSERT_NE(end, std::string::npos);
        keys.push_back(idx.substr(at, end - at));
        at = end + 9;
    }
    ASSERT_EQ(keys.size(), entries.size());
    auto lowerAscii = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
        return s;
    };
    for (size_t i = 1; i < keys.size(); ++i) {
        auto a = lowerAscii(keys[i - 1]), b = lowerAscii(keys[i]);
        EXPECT_TRUE(a < b || (a == b && keys[i - 1] < keys[i])) << keys[i - 1] << " / " << keys[i];
    }
    EXPECT_GT(fs::file_size(dir / "sd/udm-udm-rus.dict.dz"), 1000u);
    for (size_t i : {size_t(0), size_t(1), size_t(5), size_t(200), size_t(399)}) {
        auto got = sdcvArticle(home, dir / "sd", "udm (удмуртско-русский)", entries[i].udm);
        ASSERT_TRUE(got.has_value()) << entries[i].udm;
        EXPECT_EQ(*got, entries[i].article);
    }
}

// ---- DSL, read by a parser of the format -------------------------------------------------

std::vector<std::u16string> lines(const std::string& utf8) {
    std::vector<std::u16string> out;
    std::u16string s = *text::toUtf16(utf8);
    size_t at = 0;
    for (size_t nl; (nl = s.find(u'\n', at)) != s.npos; at = nl + 1)
        out.push_back(s.substr(at, nl - at));
    out.push_back(s.substr(at));
    return out;
}

TEST(VrkPublish, DslReadsBackWithEveryCharacterEscaped) {
    TempDir dir;
    fs::path file = makeDictionary(dir, rows());
    auto r = publish(file, "dsl", dir / "dsl", {"--name", "Удмурт кыл"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, summaryFor(dir / "dsl"));

    DslDictionary udmRus = parseDsl(testsupport::readFile(dir / "dsl/udm-udm-rus.dsl"));
    EXPECT_EQ(udmRus.headers, (std::map<std::u16string, std::u16string>{
                                  {u"#NAME", u"Удмурт кыл (удмуртско-русский)"},
                                  {u"#INDEX_LANGUAGE", u"Udmurt"},
                                  {u"#CONTENTS_LANGUAGE", u"Russian"}}));
    std::vector<DslCard> want;
    for (const auto& row : rows())
        if (!row.udm.empty() && !row.article.empty())
            want.push_back({{*text::toUtf16(row.udm)}, lines(row.article)});
    ASSERT_EQ(udmRus.cards.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(udmRus.cards[i].headwords, want[i].headwords) << i;
        EXPECT_EQ(udmRus.cards[i].lines, want[i].lines) << i;
    }

    // Russian-Udmurt: one card per entry, its Russian words as headwords, the Udmurt headword
    // in bold above the article.
    DslDictionary rusUdm =
        parseDsl(testsupport::readFile(dir / "dsl/udm-rus-udm.dsl"), {u"[b]", u"[/b]"});
    EXPECT_EQ(rusUdm.headers[u"#INDEX_LANGUAGE"], u"Russian");
    EXPECT_EQ(rusUdm.headers[u"#CONTENTS_LANGUAGE"], u"Udmurt");
    for (const char* word : {"хорошо", "хороший", "\"Утро\" (газета)"}) {
        std::vector<std::string> found;
        for (const auto& c : rusUdm.cards)
            if (std::find(c.headwords.begin(), c.headwords.end(), *text::toUtf16(word)) !=
                c.headwords.end()) {
                std::string body;
                for (size_t k = 0; k < c.lines.size(); ++k) {
                    if (k) body += '\n';
                    body += text::toUtf8(c.lines[k]);
                }
                found.push_back(body);
            }
        EXPECT_EQ(found, entriesOf(word)) << word;
    }
}

// ---- the same input, the same bytes; refusals leave nothing behind ---------------------------

TEST(VrkPublish, SameFileGivesSameBytes) {
    TempDir dir;
    fs::path file = makeDictionary(dir, rows());
    for (const char* format : {"stardict", "dsl", "dictd"}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(publish(file, format, dir / "one").exitCode, 0);
        // A copy of the file elsewhere under the same name.
        fs::create_directory(dir / "copy");
        fs::copy_file(file, dir / "copy/udm.vrk", fs::copy_options::overwrite_existing);
        ASSERT_EQ(publish(dir / "copy/udm.vrk", format, dir / "two").exitCode, 0);
        auto one = folderBytes(dir / "one"), two = folderBytes(dir / "two");
        EXPECT_EQ(one.size(), format == std::string("dsl")
                                  ? 2u
                                  : 6u - (format == std::string("dictd") ? 2u : 0u));
        EXPECT_TRUE(one == two);
        fs::remove_all(dir / "one");
        fs::remove_all(dir / "two");
    }
}

TEST(VrkPublish, BadInputIsRefusedAndLeavesNoOutput) {
    TempDir dir;
    fs::path good = makeDictionary(dir, rows());
    testsupport::writeFile(dir / "garbage.vrk", std::string(8192, 'x'));
    // A dictionary cut short in the middle of its pages.
    fs::copy_file(good, dir / "cut.vrk");
    fs::resize_file(dir / "cut.vrk", fs::file_size(good) / 2 + 100);
    jet::NewTable other{u"Other", {{u"Name", jet::ColumnType::Text, 50}}, {}};
    jet::createDatabase((dir / "other.vrk").string(), {other}, {});
    // The dictionary's table without its article column.
    jet::NewTable partial = dictionary::newTable();
    partial.columns.pop_back();
    partial.indexes.clear();
    jet::createDatabase((dir / "partial.vrk").string(), {partial}, {});
    const std::string table = text::toUtf8(dictionary::kTable);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::string out = (dir / "out").string();
    const std::vector<Case> cases = {
        {{(dir / "missing.vrk").string(), "--format", "stardict", "--out", out},
         1,
         "Could not find file"},
        {{(dir / "garbage.vrk").string(), "--format", "dsl", "--out", out},
         1,
         "Unrecognized database format"},
        {{(dir / "cut.vrk").string(), "--format", "stardict", "--out", out}, 1, "vrk: "},
        {{(dir / "other.vrk").string(), "--format", "dictd", "--out", out},
         1,
         "has no dictionary table \"" + table + "\""},
        {{(dir / "partial.vrk").string(), "--format", "dsl", "--out", out},
         1,
         "vrk: the table \"" + table + "\" of '" + (dir / "partial.vrk").string() +
             "' has no column " + text::toUtf8(dictionary::kMemo) + "\n"},
        {{good.string(), "--out", out}, 2, "publish needs FILE, --format and --out"},
        {{good.string(), "--format", "epub", "--out", out}, 2, "unknown format 'epub'"},
        {{good.string(), "--format", "dsl", "--out", out, "--direction", "udm"},
         2,
         "unknown direction 'udm'"},
        {{good.string(), "--format", "dsl"}, 2, "publish needs FILE, --format and --out"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {vrk(), "publish"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = run(argv);
        SCOPED_TRACE(c.args[0] + " " + c.message);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Nothing left: no output folder, no half-written one beside it.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"cut.vrk", "garbage.vrk", "in.tsv", "other.vrk",
                                              "partial.vrk", "udm.vrk"}));

    // An existing folder is kept without --force and replaced whole with it.
    fs::create_directory(dir / "out");
    testsupport::writeFile(dir / "out/mine.txt", "keep");
    auto refused = publish(good, "dsl", dir / "out");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("exists (use --force to replace it)"), std::string::npos)
        << refused.err;
    EXPECT_EQ(testsupport::readFile(dir / "out/mine.txt"), "keep");
    auto replaced = run({vrk(), "publish", good.string(), "--format", "dsl", "--out",
                         (dir / "out").string() + "/", "--force"});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(folderBytes(dir / "out").size(), 2u);
    EXPECT_FALSE(fs::exists(dir / "out/mine.txt"));
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        entries += e.path().filename().string().starts_with(".");
    EXPECT_EQ(entries, 0u);
}

// The progress bar goes to a terminal only: through a pipe the long commands print nothing
// extra; under a terminal (script(1) gives one) the bar shows.
TEST(VrkPublish, ProgressOnlyOnATerminal) {
    TempDir dir;
    std::vector<Row> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back({"кыл" + std::to_string(i), "слово", "статья " + std::to_string(i)});
    fs::path file = makeDictionary(dir, many);
    const std::vector<std::vector<std::string>> commands = {
        {vrk(), "export", file.string(), text::toUtf8(dictionary::kTable), "--format", "tsv"},
        {vrk(), "check", file.string()},
        {vrk(), "publish", file.string(), "--format", "stardict", "--out", (dir / "sd").string()},
        {vrk(), "create", (dir / "again.vrk").string(), "--from", (dir / "in.tsv").string()},
    };
    for (const auto& argv : commands) {
        auto r = run(argv);
        EXPECT_EQ(r.exitCode, 0) << argv[1] << r.err;
        EXPECT_EQ(r.err, "") << argv[1];
    }
    if (!testsupport::haveProgram("script")) GTEST_SKIP() << "script(1) is not installed";
    fs::remove_all(dir / "sd");
    fs::remove(dir / "again.vrk");
    for (auto argv : commands) {
        std::string line;
        for (const auto& a : argv)
            line += "'" + a + "' ";
        auto r = run({"script", "-qefc", line + "2>&1 >/dev/null", "/dev/null"});
        EXPECT_EQ(r.exitCode, 0) << argv[1] << r.out;
        EXPECT_NE(r.out.find(" entries, "), std::string::npos) << argv[1] << ": " << r.out;
        EXPECT_NE(r.out.find("/s"), std::string::npos) << argv[1];
    }
}

// ---- whole dictionaries ------------------------------------------------------------------

// Every headword of the lexicon is in sdcv's index, and every Russian word in the second
// dictionary's: all asked in one sdcv run through its standard input.
TEST(VrkPublish, EveryLexiconHeadwordIsFoundBySdcv) {
    REQUIRE_SHARED("data/udm-rus-sample.tsv");
    if (!testsupport::haveProgram("sdcv")) GTEST_SKIP() << "sdcv is not installed";
    TempDir dir, home;
    setenv("HOME", home.path().c_str(), 1);  // sdcv keeps a cache there
    fs::path tsv = *testsupport::sharedDir() / "data/udm-rus-sample.tsv";
    auto created = run({vrk(), "create", (dir / "lex.vrk").string(), "--from", tsv.string()});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    auto r = publish(dir / "lex.vrk", "stardict", dir / "sd");
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::set<std::string> headwords, russian;
    std::ifstream in(tsv);
    for (std::string line; std::getline(in, line);) {
        auto tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
        headwords.insert(line.substr(0, tab));
        for (const auto& word : russianWords(line.substr(tab + 1, tab2 - tab - 1)))
            russian.insert(word);
    }
    for (const auto& [book, words] :
         {std::pair{std::string("lex (удмуртско-русский)"), &headwords},
          std::pair{std::string("lex (русско-удмуртский)"), &russian}}) {
        std::string input;
        size_t asked = 0;
        for (const auto& w : *words) {
            // sdcv takes * and ? as wildcards and a leading / or | as other kinds of search.
            if (w.find_first_of("*?") != std::string::npos || w.starts_with("/") ||
                w.starts_with("|"))
                continue;
            input += w + "\n";
            ++asked;
        }
        // Without -n, sdcv reads the words from its standard input, one a line. The words go
        // through a file: sdcv answers while it reads, and a large input written to its pipe in
        // one piece would wait for a reader that is waiting for us to read its answers.
        testsupport::writeFile(dir / "words.txt", input);
        auto out = run({"sh", "-c", "exec sdcv -e --data-dir \"$1\" -u \"$2\" < \"$3\"", "sdcv",
                        (dir / "sd").string(), book, (dir / "words.txt").string()});
        size_t found = 0, missing = 0;
        for (size_t at = 0; (at = out.out.find("-->" + book + "\n", at)) != std::string::npos; ++at)
            ++found;
        for (size_t at = 0; (at = out.out.find("Nothing similar to", at)) != std::string::npos;
             ++at)
            ++missing;
        EXPECT_EQ(found, asked) << book;
        EXPECT_GT(asked, words->size() - 100);
        EXPECT_EQ(missing, 0u) << book;
    }
}

}  // namespace
