// vrk lookup: a small dictionary made with vrk create, the real compiled grammar of the build.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/JsonReader.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/VrkTestSupport.h"
#include "text/Utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Json;
using testsupport::run;
using testsupport::TempDir;
using vrktest::kGrammar;
using vrktest::vrk;

// Headword, article (\n for line breaks); the rus column is not used by lookup.
const std::vector<std::pair<std::string, std::string>> kEntries = {
    {"вож", "вож сущ.\\nзелень"},
    {"вож", "вож прил.\\nзелёный"},
    {"вожо", "вожо сущ.\\nласточка"},
    {"вӧжо", "вӧжо прил.\\nчуть старше"},
    {"гурт", "гурт сущ.\\nдеревня"},
    {"ӟеч", "ӟеч прил.\\nхороший"},
    {"ӟеч", "ӟеч нареч.\\nхорошо"},
    {"абдраны", "абдраны гл. неперех.\\nудивиться"},
    {"абдран", "абдран сущ.\\nудивление"},
    {"Ижкар", "Ижкар сущ.\\nИжевск"},
    {"СССР", "СССР сущ. рус. сокр.\\nСССР"},
};

fs::path makeLookupDictionary(const TempDir& dir) {
    std::string tsv;
    for (const auto& [h, a] : kEntries)
        tsv += h + "\t-\t" + a + "\n";
    testsupport::writeFile(dir / "in.tsv", tsv);
    fs::path file = dir / "udm.vrk";
    auto r = run({vrk(), "create", file.string(), "--from", (dir / "in.tsv").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return file;
}

testsupport::RunResult lookup(const fs::path& file, std::vector<std::string> words,
                              const std::string& stdinText = {}) {
    std::vector<std::string> argv = {vrk(),    "lookup",   file.string(), "--grammar",
                                     kGrammar, "--format", "json"};
    argv.insert(argv.end(), words.begin(), words.end());
    return run(argv, stdinText);
}

// Each match as "kind:headword-or-lemma", and the entries' headwords and first article lines.
struct Answer {
    std::string word;
    bool found;
    std::vector<std::string> matches, entries;
};

Answer answer(const Json& j) {
    Answer a{j["word"].text, j["found"].boolean, {}, {}};
    for (const Json& m : j["matches"].items) {
        const std::string kind = m["kind"].text;
        a.matches.push_back(kind + ":" +
                            (kind == "analysis" ? m["lemma"].text : m["headword"].text));
    }
    for (const Json& e : j["entries"].items) {
        std::string art = e["article"].text;
        a.entries.push_back(art.substr(0, art.find('\n')));
    }
    return a;
}

TEST(VrkLookup, HeadwordThenWithoutDiacriticsThenAnalysesEachEntryOnce) {
    TempDir dir;
    fs::path file = makeLookupDictionary(dir);
    struct Case {
        std::string word;
        std::vector<std::string> matches, entries;
    };
    const std::vector<Case> cases = {
        // All three kinds, in order; вож (noun) is reached by its reading, not the adjective.
        {"вожо",
         {"headword:вожо", "without-diacritics:вӧжо", "analysis:вож", "analysis:вожо",
          "analysis:вӧжо"},
         {"вожо сущ.", "вӧжо прил.", "вож сущ."}},
        // A capital at the start of a sentence.
        {"Вожо",
         {"headword:вожо", "without-diacritics:вӧжо", "analysis:вож", "analysis:вожо",
          "analysis:вӧжо"},
         {"вожо сущ.", "вӧжо прил.", "вож сущ."}},
        // A form typed without diacritics, each part of speech to its own entry.
        {"зеч",
         {"without-diacritics:ӟеч", "analysis:ӟеч", "analysis:ӟеч"},
         {"ӟеч прил.", "ӟеч нареч."}},
        {"гуртъёсазы", {"analysis:гурт", "analysis:гурт"}, {"гурт сущ."}},
        {"гуртъесазы", {"analysis:гурт", "analysis:гурт"}, {"гурт сущ."}},
        // A form of a lexeme a lexical rule derives: that lexeme's entry, then its base's.
        {"абдранэз",
         {"analysis:абдраны", "analysis:абдраны"},
         {"абдран сущ.", "абдраны гл. неперех."}},
        // Lower case finds a proper name; a case suffix after a hyphen leads to the abbreviation.
        {"ижкарын", {"analysis:Ижкар"}, {"Ижкар сущ."}},
        {"СССР-ын", {"analysis:СССР"}, {"СССР сущ. рус. сокр."}},
    };
    std::vector<std::string> words;
    for (const Case& c : cases)
        words.push_back(c.word);
    auto r = lookup(file, words);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<Json> lines = testsupport::parseLines(r.out);
    ASSERT_EQ(lines.size(), cases.size()) << r.out;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].word);
        Answer a = answer(lines[i]);
        EXPECT_EQ(a.word, cases[i].word);
        EXPECT_TRUE(a.found);
        EXPECT_EQ(a.matches, cases[i].matches);
        EXPECT_EQ(a.entries, cases[i].entries);
    }
}

TEST(VrkLookup, JsonShapeOfAReading) {
    TempDir dir;
    fs::path file = makeLookupDictionary(dir);
    auto r = lookup(file, {"гуртъёсазы"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json j = testsupport::parseJson(r.out);
    const Json& m = j["matches"].items.at(0);
    EXPECT_EQ(m["kind"].text, "analysis");
    EXPECT_EQ(m["word"].text, "гуртъёсазы");
    EXPECT_EQ(m["pos"].text, "N");
    EXPECT_EQ(m["form"].text, "гуртъёсазы");
    EXPECT_EQ(m["summary"].text, "гурт (сущ., мн. ч., местный падеж, притяж. 3 л. мн. ч.)");
    std::vector<std::string> formTags;
    for (const Json& t : m["form_tags"].items)
        formTags.push_back(t.text);
    EXPECT_EQ(formTags, (std::vector<std::string>{"pl", "loc", "3pl"}));
    ASSERT_EQ(m["entries"].items.size(), 1u);
    EXPECT_EQ(m["entries"].items[0].text, "0");
    EXPECT_EQ(j["entries"].items.at(0)["headword"].text, "гурт");
    EXPECT_EQ(j["entries"].items.at(0)["article"].text, "гурт сущ.\nдеревня");
}

TEST(VrkLookup, TextShowsTheWaysThenTheArticles) {
    TempDir dir;
    fs::path file = makeLookupDictionary(dir);
    auto r = run({vrk(), "lookup", file.string(), "--grammar", kGrammar, "зеч", "кызьпу"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "зеч → ӟеч (headword without diacritics)\n"
              "зеч → ӟеч (прил.)\n"
              "зеч → ӟеч (нареч.)\n"
              "\n"
              "ӟеч прил.\nхороший\n"
              "\n"
              "ӟеч нареч.\nхорошо\n"
              "\n"
              "кызьпу: not found\n");
}

// Standard input is running text: its Cyrillic words, hyphenated ones whole, each answered once
// (in any case) in the order it first appears; the exit status says whether any was found.
TEST(VrkLookup, RunningTextFromStandardInput) {
    TempDir dir;
    fs::path file = makeLookupDictionary(dir);
    auto text = lookup(file, {},
                       "Гуртын, 1964-тӥ \"зеч\" — ӟеч-а? Kirov гуртын\r\n\n  кызьпу (Ижкар)12 "
                       "ГУРТЫН кызьпу\n");
    ASSERT_EQ(text.exitCode, 0) << text.err;
    std::vector<std::string> words;
    for (const Json& j : testsupport::parseLines(text.out))
        words.push_back(j["word"].text);
    EXPECT_EQ(words, (std::vector<std::string>{"Гуртын", "тӥ", "зеч", "ӟеч-а", "кызьпу", "Ижкар"}));

    // --unknown: only the words not found, each with its count.
    auto unknown = run({vrk(), "lookup", file.string(), "--grammar", kGrammar, "--unknown"},
                       "кызьпу гурт, пукон кызьпу. Кызьпу\n");
    EXPECT_EQ(unknown.exitCode, 0) << unknown.err;
    EXPECT_EQ(unknown.out, "кызьпу\t3\nпукон\t1\n");
    auto unknownJson = lookup(file, {"--unknown"}, "пукон кызьпу пукон\n");
    EXPECT_EQ(unknownJson.out,
              "{\"word\":\"пукон\",\"count\":2}\n{\"word\":\"кызьпу\",\"count\":1}\n");

    // Text that is not UTF-8 (a file in another coding) loses only its bad bytes.
    auto odd = lookup(file, {}, "\xcf\xf0\xe8 гурт\n\xd3\x9f\xd3\n");
    EXPECT_EQ(odd.exitCode, 0);
    EXPECT_TRUE(text::toUtf16(odd.out).has_value()) << odd.out;
    std::vector<Json> lines = testsupport::parseLines(odd.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["word"].text, "гурт");
    EXPECT_EQ(lines[1]["word"].text, "\u04DF");

    EXPECT_EQ(lookup(file, {"кызьпу", "пукон"}).exitCode, 1);
    EXPECT_EQ(lookup(file, {}, "кызьпу\n").exitCode, 1);
    EXPECT_EQ(lookup(file, {}, "12, Latin only.\n").exitCode, 1);
}

// What the dictionary leaves out by design, personal names and the Russian infinitives of mixed
// text, is answered with its reading and no article, and is not "unknown".
TEST(VrkLookup, WordsLeftOutByDesignAreReadWithoutAnEntry) {
    TempDir dir;
    fs::path file = makeLookupDictionary(dir);
    struct Case {
        const char* word;
        const char* kind;
        const char* lemma;
        const char* text;
    };
    for (const Case& c : {
             Case{"Давидлэн", "name", "Давид",
                  "Давидлэн → Давид (имя, ед. ч., родительный падеж)\n"},
             Case{"служить", "reading", "служить", "служить → служить (рус. инфинитив)\n"},
         }) {
        SCOPED_TRACE(c.word);
        auto json = lookup(file, {c.word});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        Json j = testsupport::parseJson(json.out);
        EXPECT_FALSE(j["found"].boolean);
        EXPECT_TRUE(j["read"].boolean);
        ASSERT_FALSE(j["matches"].items.empty());
        EXPECT_EQ(j["matches"].items[0]["kind"].text, c.kind);
        EXPECT_EQ(j["matches"].items[0]["lemma"].text, c.lemma);
        EXPECT_TRUE(j["entries"].items.empty());
        auto text = run({vrk(), "lookup", file.string(), "--grammar", kGrammar, c.word});
        EXPECT_EQ(text.out, c.text);
        auto unknown = run({vrk(), "lookup", file.string(), "--grammar", kGrammar, "--unknown"},
                           std::string(c.word) + "\n");
        EXPECT_EQ(unknown.out, "");
    }
}

// The damaged dictionary of `file`: the first row of its catalog's first data page pointed past
// the page's end.
fs::path withDamagedCatalog(const fs::path& file, const fs::path& out) {
    std::string bytes = testsupport::readFile(file);
    constexpr size_t kPage = 4096;
    for (size_t at = kPage; at + kPage <= bytes.size(); at += kPage) {
        uint32_t owner;
        std::memcpy(&owner, bytes.data() + at + 4, 4);
        if (bytes[at] == 1 && owner == 2) {  // a data page of the catalog (its definition: page 2)
            bytes[at + 14] = 0x10;
            bytes[at + 15] = 0x0f;
            break;
        }
    }
    testsupport::writeFile(out, bytes);
    return out;
}

// After "--" every word is one to look up, "-h" and what looks like an option too.
TEST(VrkLookup, WordsAfterTheEndOfTheOptions) {
    TempDir dir;
    fs::path file = makeLookupDictionary(dir);
    auto r = run({vrk(), "lookup", file.string(), "--grammar", kGrammar, "--format", "json", "--",
                  "-h", "--format", "гурт"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> words;
    for (const Json& j : testsupport::parseLines(r.out))
        words.push_back(j["word"].text);
    EXPECT_EQ(words, (std::vector<std::string>{"-h", "--format", "гурт"}));
}

TEST(VrkLookup, MissingOrDamagedFilesAndWrongUsage) {
    TempDir dir, home;
    fs::path file = makeLookupDictionary(dir);
    const std::string grammar = testsupport::readFile(kGrammar);
    testsupport::writeFile(dir / "cut.morph", grammar.substr(0, 4096));
    testsupport::writeFile(dir / "junk.vrk", std::string(8192, 'x'));
    // One byte changed stretched a tag to 65,282 characters, which crashed the analyser.
    std::string damaged = grammar;
    damaged[665] = char(0xff);
    testsupport::writeFile(dir / "damaged.morph", damaged);
    fs::create_directory(dir / "folder.morph");
    ASSERT_EQ(mkfifo((dir / "fifo.morph").c_str(), 0600), 0);
    const fs::path catalog = withDamagedCatalog(file, dir / "catalog.vrk");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{(dir / "missing.vrk").string(), "--grammar", kGrammar, "гурт"}, 1, "Could not find file"},
        {{(dir / "junk.vrk").string(), "--grammar", kGrammar, "гурт"},
         1,
         "Unrecognized database format"},
        {{file.string(), "--grammar", (dir / "none.morph").string(), "гурт"},
         1,
         "cannot read the grammar"},
        {{file.string(), "--grammar", (dir / "cut.morph").string(), "гурт"},
         1,
         "cannot read the grammar"},
        {{file.string(), "--grammar", (dir / "damaged.morph").string(), "мынӥсько"},
         1,
         "damaged.morph is damaged: its bytes do not match the checksum"},
        {{file.string(), "--grammar", (dir / "folder.morph").string(), "гурт"},
         1,
         "folder.morph: it is a folder"},
        // A pipe is refused before anything waits for a writer (it waited for ever).
        {{file.string(), "--grammar", (dir / "fifo.morph").string(), "гурт"},
         1,
         "fifo.morph: it is a pipe, not a file"},
        // Damage, not a missing table.
        {{catalog.string(), "--grammar", kGrammar, "гурт"}, 1, "catalog.vrk' is damaged"},
        {{file.string(), "--grammar", kGrammar, "--format", "xml", "гурт"},
         2,
         "unknown format 'xml'"},
        {{file.string(), "--grammar"}, 2, "--grammar needs"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {vrk(), "lookup"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = run(argv);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // No FILE: from the build tree, that tree's dictionary and grammar.
    auto tree = run({"env", "HOME=" + home.path().string(),
                     "XDG_DATA_HOME=", "TOLVARIN_GRAMMAR=", vrk(), "lookup", "гуртъёсазы"});
    EXPECT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_NE(tree.out.find("гурт сущ."), std::string::npos) << tree.out;
    // A vrk outside any build tree: the user's dictionary (not there), then the installed one
    // (not there either, beside the copy), each named in order in the message.
    fs::create_directories(dir / "bin");
    fs::copy_file(vrk(), dir / "bin/vrk");
    auto none =
        run({"env", "HOME=" + home.path().string(), "XDG_DATA_HOME=", (dir / "bin/vrk").string(),
             "lookup", "--grammar", kGrammar, "гурт"});
    EXPECT_EQ(none.exitCode, 1);
    const std::string user = (home / ".local/share/tolvarin/udm.vrk").string();
    const std::string installed = (dir / "share/tolvarin/udm.vrk").string();
    EXPECT_NE(none.err.find("no dictionary: none of " + user + ", " + installed + " exists"),
              std::string::npos)
        << none.err;
    // The user's dictionary is taken without naming it; the grammar from the environment.
    fs::create_directories(home / ".local/share/tolvarin");
    fs::copy_file(file, home / ".local/share/tolvarin/udm.vrk");
    auto found = run({"env", "HOME=" + home.path().string(), "XDG_DATA_HOME=",
                      "TOLVARIN_GRAMMAR=" + kGrammar, (dir / "bin/vrk").string(), "lookup", "зеч"});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_NE(found.out.find("ӟеч прил.\nхороший"), std::string::npos) << found.out;
    auto noGrammar =
        run({"env", "HOME=" + home.path().string(),
             "XDG_DATA_HOME=", "TOLVARIN_GRAMMAR=", (dir / "bin/vrk").string(), "lookup", "зеч"});
    EXPECT_EQ(noGrammar.exitCode, 1);
    EXPECT_NE(noGrammar.err.find("looked for in this order: --grammar, $TOLVARIN_GRAMMAR, " +
                                 (dir / "share/tolvarin/udm.morph").string()),
              std::string::npos)
        << noGrammar.err;
}

}  // namespace
