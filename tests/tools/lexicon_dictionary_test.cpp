// The dictionary the program ships: tools/lexicon/lexicon_tsv.py turns the Udmurt lexicon of
// third_party/uniparser-udm into entries, `vrk create` makes udm.vrk of them. First the converter
// on a small lexicon of its own, then the build's dictionary (build/lexicon/): rebuilt from
// third_party/ to the same bytes, known entries, Udmurt alphabetical order over the whole table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "tests/support/TestSupport.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::run;
using testsupport::RunResult;
using testsupport::TempDir;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Debian's Python, as the build runs the converter.
RunResult convert(const fs::path& lexicon, const fs::path& tsv) {
    const std::string python =
        env("TOLVARIN_PYTHON").empty() ? "/usr/bin/python3" : env("TOLVARIN_PYTHON");
    return run({python, (testsupport::sourceDir() / "tools/lexicon/lexicon_tsv.py").string(),
                lexicon.string(), tsv.string()});
}

// ---- the converter on a lexicon of its own --------------------------------------------------

// Lexeme blocks as upstream writes them: `-lexeme`, then ` key: value` lines.
std::string lexeme(const std::string& lex, const std::string& gramm, const std::string& trans,
                   const std::string& stem = "") {
    return "-lexeme\n lex: " + lex + "\n stem: " + (stem.empty() ? lex : stem) +
           ".\n gramm: " + gramm + "\n paradigm: Noun-num-consonant\n trans_ru: " + trans +
           "\n trans_en: \n\n";
}

std::string derivedNoun(const std::string& verb, const std::string& noun,
                        const std::string& trans) {
    return "-lex_rule\n -search\n  lex: " + verb +
           "\n  gramm: V,.*\n  gloss: STEM-VN.*\n -add\n"
           "  lex2: " +
           noun + "\n  trans_ru2: " + trans + "\n\n";
}

void writeLexicon(const fs::path& dir) {
    fs::create_directory(dir);
    const std::string bom = "\xEF\xBB\xBF";
    testsupport::writeFile(
        dir / "udm_lexemes_N.txt",
        bom + lexeme("PLACEHOLDER_COMMON_NOUN", "N", "(скрытое существительное)") +
            lexeme("абажур", "N,rus", "абажур") +
            // A family name among the nouns; a place name stays.
            lexeme("Абаев", "N,PN,famn", "Абаев") + lexeme("Абердин", "N,PN,topn", "Абердин") +
            lexeme("вал", "N,anim", "лошадь") +
            // Numbered senses; a record of the same noun with a misspelt stem adds nothing.
            lexeme("кыл", "N,body", "1. язык 2. слово") + lexeme("кыл", "N,missp", "язык", "кул") +
            // A hyphen counts for nothing at first: ки-пыд comes after кизили.
            lexeme("ки-пыд", "N", "руки и ноги") + lexeme("кизили", "N", "звезда") +
            lexeme("ош", "N,anim", "бык") + lexeme("пась", "N", "дыра") +
            lexeme("ӧс", "N", "дверь") + lexeme("зор", "N", "дождь") +
            // A Latin o inside a Cyrillic word; an abbreviation; no Russian translation.
            lexeme("тoрлык", "N", "власть") +
            lexeme("ФАП", "N,abbr,rus", "ФАП (фельдшерско-акушерский пункт)") +
            lexeme("мерӟан", "N", "") + lexeme("улонлык", "N", "?") +
            lexeme("каммон", "N", "come on"));
    testsupport::writeFile(dir / "udm_lexemes_V.txt",
                           lexeme("адӟыны", "V,I,tr", "видеть; увидеть") +
                               lexeme("бертыны", "V,I,intr", "диал. вернуться (домой)") +
                               lexeme("Пётр", "N,PN,persn", "Пётр"));
    testsupport::writeFile(dir / "udm_lexemes_unchangeable.txt",
                           lexeme("вал", "V,pst", "был, было") + lexeme("ӟеч", "ADJ", "хороший") +
                               lexeme("ӟеч", "ADJ", "хороший") + lexeme("ини", "ADV", "уже"));
    testsupport::writeFile(dir / "udm_lexemes_IMIT.txt",
                           lexeme("гом", "IMIT", "тыл ~ басьтӥз всё охватило пламенем") +
                               lexeme("тучырак", "IMIT", "см. тачырак"));
    // The names file: its personal names go, its place names and abbreviations stay.
    testsupport::writeFile(
        dir / "udm_lexemes_N_persn.txt",
        lexeme("Иван", "N,PN,persn", "Иван") + lexeme("Иванович", "N,PN,patrn", "Иванович") +
            lexeme("Можга", "N,PN,topn", "Можга") + lexeme("ВКП(б)", "N,PN,abbr", "ВКП(б)"));
    testsupport::writeFile(
        dir / "udm_lexrules_N.txt",
        bom + derivedNoun("адӟыны", "адӟон", "зрение") + derivedNoun("валаны", "вал", "понимание"));
}

TEST(LexiconTsv, TurnsLexemesIntoEntriesInUdmurtOrder) {
    TempDir dir;
    writeLexicon(dir / "lexicon");
    const RunResult r = convert(dir / "lexicon", dir / "udm.tsv");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testsupport::readFile(dir / "udm.tsv"),
              "абажур\tабажур\tабажур сущ. рус.\\nабажур\n"
              "Абердин\tАбердин\tАбердин сущ.\\nАбердин\n"
              "адӟон\tзрение\tадӟон сущ.\\nзрение\n"
              "адӟыны\tвидеть, увидеть\tадӟыны гл. перех.\\n1) видеть\\n2) увидеть\n"
              "бертыны\tвернуться\tбертыны гл. неперех.\\nдиал. вернуться (домой)\n"
              "вал\tлошадь\tвал сущ.\\nлошадь\n"
              "вал\tбыл, было\tвал гл.\\nбыл, было\n"
              // Brackets count for nothing in the order; in `rus` they hold a remark.
              "ВКП(б)\tВКП\tВКП(б) сущ. сокр.\\nВКП(б)\n"
              "гом\tвсё охватило пламенем\tгом подраж.\\nтыл ~ басьтӥз — всё охватило пламенем\n"
              "зор\tдождь\tзор сущ.\\nдождь\n"
              "ӟеч\tхороший\tӟеч прил.\\nхороший\n"
              "ини\tуже\tини нареч.\\nуже\n"
              "кизили\tзвезда\tкизили сущ.\\nзвезда\n"
              "ки-пыд\tруки и ноги\tки-пыд сущ.\\nруки и ноги\n"
              "кыл\tязык, слово\tкыл сущ.\\n1) язык\\n2) слово\n"
              "Можга\tМожга\tМожга сущ.\\nМожга\n"
              "ош\tбык\tош сущ.\\nбык\n"
              "ӧс\tдверь\tӧс сущ.\\nдверь\n"
              "пась\tдыра\tпась сущ.\\nдыра\n"
              "торлык\tвласть\tторлык сущ.\\nвласть\n"
              "тучырак\t\tтучырак подраж.\\nсм. тачырак\n"
              "ФАП\tФАП\tФАП сущ. рус. сокр.\\nФАП (фельдшерско-акушерский пункт)\n");
}

TEST(LexiconTsv, BadInputIsReportedAndWritesNothing) {
    struct Case {
        std::string file, text, message;
    };
    const Case cases[] = {
        {"udm_lexemes_N.txt", "-lexeme\n lex: ош\n gramm N\n",
         "udm_lexemes_N.txt:3: not a 'key: value' line: ' gramm N'"},
        {"udm_lexemes_N.txt", " lex: ош\n", "udm_lexemes_N.txt:1: text before the first '-lexeme'"},
        {"udm_lexemes_N.txt", "-lexeme\n lex: ош\n trans_ru: бык\n",
         "udm_lexemes_N.txt:2: a block without 'gramm'"},
        {"udm_lexemes_N.txt", lexeme("ош", "NOUN", "бык"),
         "udm_lexemes_N.txt:2: unknown part of speech 'NOUN'"},
        {"udm_lexemes_N.txt", lexeme("ош'", "N", "бык"),
         "the headword \"ош'\" has a character outside the Udmurt alphabet: \"'\" (U+0027)"},
        {"udm_lexemes_N.txt", "-lexeme\n lex: ош\n gramm: N\n trans_ru: \xD0\n",
         "udm_lexemes_N.txt: cannot read:"},
        {"udm_lexicon.txt", lexeme("ош", "N", "бык"), "no udm_lexemes_*.txt files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        fs::create_directory(dir / "lexicon");
        testsupport::writeFile(dir / "lexicon" / c.file, c.text);
        const RunResult r = convert(dir / "lexicon", dir / "udm.tsv");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.err.starts_with("lexicon_tsv: ")) << r.err;
        EXPECT_FALSE(fs::exists(dir / "udm.tsv"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

// ---- the build's dictionary -----------------------------------------------------------------

fs::path built() {
    return env("TOLVARIN_LEXICON_BUILD");
}

#define REQUIRE_BUILT_DICTIONARY()                                                       \
    do {                                                                                 \
        if (built().empty()) GTEST_SKIP() << "run through ctest, which names the build"; \
        ASSERT_TRUE(fs::exists(built() / "udm.vrk")) << "the build made no " << built(); \
    } while (0)

struct BuiltEntry {
    std::u16string udm, rus, memo;
};

// The table in its stored order, which is the order the program lists it in.
const std::vector<BuiltEntry>& builtEntries() {
    static const std::vector<BuiltEntry> entries = [] {
        jet::OpenOptions o;
        o.readOnly = true;
        auto db = jet::Database::open((built() / "udm.vrk").string(), o);
        std::vector<BuiltEntry> out;
        for (auto& row : db->readAll(db->table(dictionary::kTable))) {
            auto text = [&](size_t at) {
                const auto* s = std::get_if<std::u16string>(&row[at]);
                return s ? *s : std::u16string();
            };
            out.push_back(
                {text(dictionary::kUdmAt), text(dictionary::kRusAt), text(dictionary::kMemoAt)});
        }
        return out;
    }();
    return entries;
}

// Made again from third_party/ with Python's string hashing seeded otherwise, another time zone
// and locale: the TSV and udm.vrk are the build's to the byte.
TEST(ShippedDictionary, RebuildsToTheSameBytes) {
    REQUIRE_BUILT_DICTIONARY();
    TempDir dir;
    const std::string python =
        env("TOLVARIN_PYTHON").empty() ? "/usr/bin/python3" : env("TOLVARIN_PYTHON");
    const RunResult tsv =
        run({"env", "PYTHONHASHSEED=4242", "TZ=Pacific/Kiritimati", "LC_ALL=C", python,
             (testsupport::sourceDir() / "tools/lexicon/lexicon_tsv.py").string(),
             (testsupport::sourceDir() / "third_party/uniparser-udm").string(),
             (dir / "udm.tsv").string()});
    ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
    EXPECT_TRUE(testsupport::readFile(dir / "udm.tsv") ==
                testsupport::readFile(built() / "udm.tsv"))
        << "the converter's output differs from the build's";
    const RunResult vrk = run({"env", "SOURCE_DATE_EPOCH=" + env("TOLVARIN_LEXICON_EPOCH"),
                               testsupport::vrkPath().string(), "create",
                               (dir / "udm.vrk").string(), "--from", (dir / "udm.tsv").string()});
    ASSERT_EQ(vrk.exitCode, 0) << vrk.err;
    EXPECT_TRUE(testsupport::readFile(dir / "udm.vrk") ==
                testsupport::readFile(built() / "udm.vrk"))
        << "udm.vrk differs from the build's";
}

TEST(ShippedDictionary, HoldsKnownEntries) {
    REQUIRE_BUILT_DICTIONARY();
    const std::vector<BuiltEntry>& entries = builtEntries();
    EXPECT_GE(entries.size(), 40000u);
    const BuiltEntry known[] = {
        // A noun of two senses (and a record with a misspelt stem that adds none).
        {u"кыл", u"язык, слово", u"кыл сущ.\r\n1) язык\r\n2) слово"},
        // A transitive verb.
        {u"адӟыны", u"видеть", u"адӟыны гл. перех.\r\nвидеть"},
        // Homonyms: a noun and a verb form, the noun first.
        {u"вал", u"лошадь", u"вал сущ.\r\nлошадь"},
        {u"вал", u"был, было", u"вал гл.\r\nбыл, было"},
        // A Russian loan.
        {u"кабина", u"кабина", u"кабина сущ. рус.\r\nкабина"},
        // A derived noun of the lexical rules, and a place name.
        {u"абдран", u"удивление, изумление, восхищение, диковина, диво",
         u"абдран сущ.\r\n1) удивление, изумление, восхищение\r\n2) диковина, диво"},
        {u"Абердин", u"Абердин", u"Абердин сущ.\r\nАбердин"},
        // A place name and an abbreviation of the names file.
        {u"Можга", u"Можга", u"Можга сущ.\r\nМожга"},
        {u"АССР", u"АССР", u"АССР сущ. рус. сокр.\r\nАССР"},
    };
    for (const BuiltEntry& k : known) {
        SCOPED_TRACE(text::toUtf8(k.memo));
        auto it = std::find_if(entries.begin(), entries.end(), [&](const BuiltEntry& e) {
            return e.udm == k.udm && e.memo == k.memo;
        });
        ASSERT_NE(it, entries.end());
        EXPECT_EQ(text::toUtf8(it->rus), text::toUtf8(k.rus));
    }
    // Homonyms stand next to each other, the noun first.
    auto vals = std::find_if(entries.begin(), entries.end(),
                             [](const BuiltEntry& e) { return e.udm == u"вал"; });
    ASSERT_NE(vals + 1, entries.end());
    EXPECT_EQ(text::toUtf8(vals->memo.substr(0, 8)), "вал сущ.");
    EXPECT_EQ(text::toUtf8((vals + 1)->memo.substr(0, 7)), "вал гл.");
    // Personal and family names are left out.
    for (const char16_t* name : {u"Иван", u"Абаев", u"Иванович"}) {
        EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [&](const BuiltEntry& e) {
            return e.udm == name;
        })) << text::toUtf8(name);
    }
}

// а б в г д е ё ж ӝ з ӟ и ӥ й к л м н о ӧ п р с т у ф х ц ч ӵ ш щ ъ ы ь э ю я, without regard to
// case, hyphens, blanks, brackets and digits: the letters' places, or nothing for a character
// outside them.
std::optional<std::vector<int>> udmurtKey(std::u16string_view word) {
    static const std::u16string alphabet = u"абвгдеёжӝзӟиӥйклмноӧпрстуфхцчӵшщъыьэюя";
    std::vector<int> key;
    for (char16_t c : word) {
        if (std::u16string_view(u"- ()0123456789").find(c) != std::u16string_view::npos) continue;
        c = text::foldCase(c);
        const size_t at = alphabet.find(c);
        if (at == std::u16string::npos) return std::nullopt;
        key.push_back(int(at));
    }
    return key;
}

TEST(ShippedDictionary, ListsEntriesInUdmurtAlphabeticalOrder) {
    REQUIRE_BUILT_DICTIONARY();
    const std::vector<BuiltEntry>& entries = builtEntries();
    std::vector<int> previous;
    std::set<std::u16string> headings;  // headword and the article's first line
    size_t outOfOrder = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const BuiltEntry& e = entries[i];
        const auto key = udmurtKey(e.udm);
        ASSERT_TRUE(key) << "row " << i + 1 << ": " << text::toUtf8(e.udm);
        if (*key < previous && ++outOfOrder <= 5)
            ADD_FAILURE() << "row " << i + 1 << ": " << text::toUtf8(e.udm) << " after "
                          << text::toUtf8(entries[i - 1].udm);
        previous = *key;
        // One entry per headword and part of speech: identical records were merged.
        const std::u16string heading = e.memo.substr(0, e.memo.find(u'\r'));
        EXPECT_TRUE(headings.insert(heading).second) << "twice: " << text::toUtf8(heading);
        EXPECT_TRUE(heading.starts_with(e.udm + u" ")) << text::toUtf8(heading);
    }
    EXPECT_EQ(outOfOrder, 0u);
    // The first entries, as the window shows them on a fresh start.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(text::toUtf8(entries[0].memo), "а союз рус.\r\nа");
    EXPECT_EQ(text::toUtf8(entries[1].memo), "а част.\r\nвопр. частица");
}

}  // namespace
