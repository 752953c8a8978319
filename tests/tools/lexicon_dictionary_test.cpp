// The dictionary the program ships: tools/lexicon/lexicon-grammar writes the forms the articles
// give, tools/lexicon/lexicon_tsv.py turns the Udmurt lexicon of third_party/uniparser-udm into
// entries, `vrk create` makes udm.vrk of them. First the converter on a small lexicon of its own,
// then the build's dictionary (build/lexicon/): rebuilt from third_party/ to the same bytes, known
// entries, Udmurt alphabetical order over the whole table, and every form the grammar gave it
// read back by the analyser.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "morph/Analyzer.h"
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

// Debian's Python, as the build runs the converter; with the forms lexicon-grammar wrote, when
// given.
RunResult convert(const fs::path& lexicon, const fs::path& tsv, const fs::path& grammar = {}) {
    const std::string python =
        env("TOLVARIN_PYTHON").empty() ? "/usr/bin/python3" : env("TOLVARIN_PYTHON");
    std::vector<std::string> argv = {
        python, (testsupport::sourceDir() / "tools/lexicon/lexicon_tsv.py").string(),
        lexicon.string(), tsv.string()};
    if (!grammar.empty()) argv.insert(argv.end(), {"--grammar", grammar.string()});
    return run(argv);
}

// The rows of a TSV whose headword is `headword`, in their order.
std::vector<std::string> rowsOf(const std::string& tsv, const std::string& headword) {
    std::vector<std::string> out;
    std::istringstream in(tsv);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(headword + "\t")) out.push_back(line);
    return out;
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

// What the converter once misread, each a record of the lexicon as it stands there and the rows
// its headword must make; no rows: the headword is no entry.
TEST(LexiconTsv, ReadsTheLexiconsTextAsAReaderShould) {
    struct Record {
        std::string file, lex, gramm, trans;
    };
    struct Case {
        std::string what;
        std::vector<Record> records;
        std::vector<std::string> rows;
    };
    const std::string N = "udm_lexemes_N.txt", V = "udm_lexemes_V.txt",
                      U = "udm_lexemes_unchangeable.txt", P = "udm_lexemes_PRO.txt",
                      R = "udm_lexrules_N.txt";
    const Case cases[] = {
        {"an en dash before what a verb is said of",
         {{V, "суланы", "V,II,intr", "появиться – о пузырях"}},
         {"суланы\tпоявиться\tсуланы гл. неперех.\\nпоявиться (о пузырях)"}},
        {"a remark that runs over the nouns after it, up to the next verb",
         {{V, "ӟуштыны", "V,I,intr",
           "вскочить, образоваться – о пузыре, волдыре, появиться – о мозоли"}},
         {"ӟуштыны\tвскочить, образоваться, появиться\tӟуштыны гл. неперех.\\nвскочить, "
          "образоваться (о пузыре, волдыре), появиться (о мозоли)"}},
        {"two examples in one sense, `--` between phrase and translation",
         {{N, "пыдйыл", "N", "пыдйыл адями -- бродяга, пыдйылэ султыны -- встать на ноги"}},
         {"пыдйыл\tбродяга, встать на ноги\tпыдйыл сущ.\\nпыдйыл адями — бродяга; пыдйылэ "
          "султыны — встать на ноги"}},
        {"`--` inside Russian text is a dash",
         {{N, "Азбаркузё", "N,PN,supernat", "дух -- хозяин двора"}},
         {"Азбаркузё\tдух — хозяин двора\tАзбаркузё сущ.\\nдух — хозяин двора"}},
        {"a phrase the numbered senses continue",
         {{R, "вужон", "вужыны", "кӧл ~ 1) тошнота, позывы на рвоту 2) слюнотечение"}},
         {"вужон\tтошнота, позывы на рвоту, слюнотечение\tвужон сущ.\\nкӧл ~:\\n1) тошнота, "
          "позывы на рвоту\\n2) слюнотечение"}},
        {"a label glued to an Udmurt word; a name's sense that only repeats it",
         {{N, "Арча", "N,PN,topn", "1. Арск 2. фил.воршуд"}, {N, "Арча", "N,PN,topn", "Арча"}},
         {"Арча\tАрск, воршуд\tАрча сущ.\\n1) Арск\\n2) фил. воршуд"}},
        {"`в разн.` is no Russian word",
         {{N, "патрон", "N,rus", "в разн. патрон"}},
         {"патрон\tпатрон\tпатрон сущ. рус.\\nв разн. патрон"}},
        {"`в знач. … частицы` leads to the translation",
         {{U, "медам", "PART", "показатель прохибитива (пусть не); в знач. усил. частицы же"}},
         {"медам\tпоказатель прохибитива, же\tмедам част.\\n1) показатель прохибитива (пусть "
          "не)\\n2) в знач. усил. частицы же"}},
        {"the headword's verb and the dialects' sigla before the translation",
         {{N, "туро", "N", "карыны кр. ж. м. покаяться, раскаяться"}},
         {"туро\tпокаяться, раскаяться\tтуро сущ.\\n~ карыны кр. ж. м. — покаяться, "
          "раскаяться"}},
        {"a label glued to its word",
         {{V, "ёмыртыны", "V,I,tr", "развалить, разрушить; перен.принудить, притеснить"}},
         {"ёмыртыны\tразвалить, разрушить, принудить, притеснить\tёмыртыны гл. перех.\\n1) "
          "развалить, разрушить\\n2) перен. принудить, притеснить"}},
        {"a stray number after the word",
         {{N, "плотина", "N,rus", "плотина,2"}},
         {"плотина\tплотина\tплотина сущ. рус.\\nплотина"}},
        {"an Udmurt verb is no Russian word",
         {{N, "кайран", "N", "кельыны удивляться"}},
         {"кайран\tудивляться\tкайран сущ.\\n~ кельыны — удивляться"}},
        {"the hyphens of affixes",
         {{U, "ке", "CNJ", "если"},
          {U, "ке", "PART", "-то, -либо, -нибудь (показатель неопределённых местоимений)"},
          {N, "нуналлык", "ADJ", "дневной, -дневный"}},
         {"ке\tесли\tке союз\\nесли",
          "ке\t-то, -либо, -нибудь\tке част.\\n-то, -либо, -нибудь (показатель неопределённых "
          "местоимений)",
          "нуналлык\tдневной, -дневный\tнуналлык прил.\\nдневной, -дневный"}},
        {"a native word and a loan of one spelling, the native word first",
         {{N, "вера", "N,body", "вымя"}, {N, "вера", "N,rus", "вера"}},
         {"вера\tвымя\tвера сущ.\\nвымя", "вера\tвера\tвера сущ. рус.\\nвера"}},
        {"a loan before a pronoun",
         {{N, "тон", "N,rus", "тон"}, {P, "тон", "PRO", "ты"}},
         {"тон\tты\tтон мест.\\nты", "тон\tтон\tтон сущ. рус.\\nтон"}},
        {"a loan and a native record that share their translation stay one entry",
         {{N, "кирпич", "N,missp", "кирпич"}, {N, "кирпич", "N,rus", "кирпич"}},
         {"кирпич\tкирпич\tкирпич сущ. рус.\\nкирпич"}},
        {"a word a sense repeats from the one before",
         {{V, "ошаны", "V,II,tr,with_ill", "вывесить, вешать; повесить, вешать"}},
         {"ошаны\tвывесить, вешать, повесить\tошаны гл. перех.\\n1) вывесить, вешать\\n2) "
          "повесить"}},
        {"words the numbered senses repeat",
         {{R, "дышетон", "дышетыны",
           "1. учение, обучение 2. учение, воспитание 3. учение, изучение"}},
         {"дышетон\tучение, обучение, воспитание, изучение\tдышетон сущ.\\n1) учение, "
          "обучение\\n2) воспитание\\n3) изучение"}},
        {"records of one word whose senses share a word, one with a comma missing",
         {{N, "азон-калгон", "N", "блуд, прелюбодеяние"},
          {N, "азон-калгон", "N", "блуд, прелюбодеяние блудодеяние"}},
         {"азон-калгон\tблуд, прелюбодеяние, блудодеяние\tазон-калгон сущ.\\nблуд, "
          "прелюбодеяние, блудодеяние"}},
        {"records of one word whose senses share a word",
         {{N, "амезь", "N", "лемех, сошник"}, {N, "амезь", "N", "ральник, сошник"}},
         {"амезь\tлемех, сошник, ральник\tамезь сущ.\\nлемех, сошник, ральник"}},
        {"no Russian: a misspelt stem, an Udmurt word, a lone label",
         {{N, "кивалтӥсь", "N,missp", "кивалтӥс"},
          {U, "ӝоктонпуд", "ADV", "ӝоктонпу"},
          {N, "кылпӧрмытон", "N", "терм."}},
         {}},
        {"a name with no other spelling is its own Russian word",
         {{N, "Бадӟымурам", "N,topn,PN", "Бадӟымурам"}},
         {"Бадӟымурам\tБадӟымурам\tБадӟымурам сущ.\\nБадӟымурам"}},
        {"an obscene loan is labelled; a word that only looks like one is not",
         {{U, "блять", "PART,rus", "блять"}, {N, "бляха", "N,rus", "бляха"}},
         {"блять\tблять\tблять част. рус. обсц.\\nблять", "бляха\tбляха\tбляха сущ. рус.\\nбляха"}},
        {"Russian infinitives, a Russian verb with an Udmurt suffix, a shortened place name",
         {{V, "пиздеть", "V,rus,rus_inf,rus_ipfv", "пиздеть"},
          {V, "говорить", "V,rus,rus_inf,rus_ipfv,tr", "говорить"},
          {V, "говоритьтыны", "V,tr,rus,I", "говорить"},
          {N, "Б-кез", "N,PN,topn", "Большой кез"}},
         {}},
    };
    TempDir dir;
    fs::create_directory(dir / "lexicon");
    std::map<std::string, std::string> files;
    for (const Case& c : cases)
        for (const Record& r : c.records)
            files[r.file] += r.file == R ? derivedNoun(r.gramm, r.lex, r.trans)
                                         : lexeme(r.lex, r.gramm, r.trans);
    for (const auto& [name, text] : files)
        testsupport::writeFile(dir / "lexicon" / name, text);
    const RunResult r = convert(dir / "lexicon", dir / "udm.tsv");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string tsv = testsupport::readFile(dir / "udm.tsv");
    for (const Case& c : cases) {
        std::vector<std::string> headwords;
        for (const Record& rec : c.records)
            if (std::find(headwords.begin(), headwords.end(), rec.lex) == headwords.end())
                headwords.push_back(rec.lex);
        for (const std::string& row : c.rows) {
            const std::string headword = row.substr(0, row.find('\t'));
            if (std::find(headwords.begin(), headwords.end(), headword) == headwords.end())
                headwords.push_back(headword);
        }
        for (const std::string& headword : headwords) {
            SCOPED_TRACE(c.what + ": " + headword);
            std::vector<std::string> expected;
            for (const std::string& row : c.rows)
                if (row.starts_with(headword + "\t")) expected.push_back(row);
            EXPECT_EQ(rowsOf(tsv, headword), expected);
        }
    }
}

// The forms lexicon-grammar wrote, as the converter lays them out: a verb's conjugation,
// principal forms and government, a derived verb of its own and one that joins a lexeme, a
// noun's oblique stem, a postpositional noun with its case forms, and the reference entries of
// those forms and of a pronoun's own record.
TEST(LexiconTsv, LaysOutTheGrammarsForms) {
    TempDir dir;
    const fs::path lexicon = dir / "lexicon";
    fs::create_directory(lexicon);
    // Each block of lexeme() is 8 lines: the k-th opens at line 1 + 8k.
    testsupport::writeFile(lexicon / "udm_lexemes_V.txt",
                           lexeme("вераны", "V,II,tr,with_dat", "говорить", "вера.") +
                               lexeme("дышетыны", "V,I,tr", "научить", "дышет.") +
                               lexeme("дышетскыны", "V,I,intr", "учиться", "дышетск."));
    testsupport::writeFile(
        lexicon / "udm_lexemes_N.txt",
        lexeme("дор", "N", "родина") + lexeme("син", "N,body", "глаз", "син.//синм.//сим."));
    testsupport::writeFile(lexicon / "udm_lexemes_NRel.txt", lexeme("дор", "N,rel_n", "около"));
    testsupport::writeFile(lexicon / "udm_lexemes_PRO.txt",
                           lexeme("мон", "PRO", "я") + lexeme("мон", "PRO,gen,sg", "я", "мынам."));
    auto rule = [](const std::string& stem, const std::string& gloss, const std::string& trans) {
        return "-lex_rule\n -search\n  stem: " + stem + "\n  gramm: V,.*\n  gloss: STEM-" + gloss +
               "(.(?!VN))*$\n -add\n  trans_ru2: " + trans + "\n";
    };
    // Rules at lines 1, 8 and 15; the grammar made no verb of the third.
    testsupport::writeFile(lexicon / "udm_lexrules_V.txt",
                           rule("вера.", "PASS", "1. поговорить 2. договориться") +
                               rule("дышет.", "PASS", "обучаться") +
                               rule("капчият.", "ITER", "облегчать"));
    testsupport::writeFile(
        dir / "grammar.tsv",
        "tag\tI\t1-е спряж.\ntag\tII\t2-е спряж.\ntag\t3sg\t3 л. ед. ч.\n"
        "tag\tprs\tнаст. вр.\ntag\tpst\tпрош. вр.\ntag\tpass\tвозвр.-страд.\n"
        "tag\twith_dat\tупр. дат. п.\ntag\tgen\tрод. п.\ntag\tloc\tместн. п.\ntag\till\tвх. п.\n"
        "verb\tudm_lexemes_V.txt:1\tвера\tвераз\n"
        "derived\tudm_lexrules_V.txt:1\tudm_lexemes_V.txt:1\tPASS\tвераськыны\tвераське\t"
        "вераськиз\n"
        "derived\tudm_lexrules_V.txt:8\tudm_lexemes_V.txt:9\tPASS\tдышетскыны\tдышетске\t"
        "дышетскиз\n"
        "form\tudm_lexemes_NRel.txt:1\tдоры\tsg,ill\n"
        "form\tudm_lexemes_NRel.txt:1\tдорын\tsg,loc\n"
        "form\tudm_lexemes_NRel.txt:1\tдораз\tsg,loc,3sg\n"
        "form\tudm_lexemes_PRO.txt:9\tмынам\tgen,sg\n");
    const RunResult r = convert(lexicon, dir / "udm.tsv", dir / "grammar.tsv");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testsupport::readFile(dir / "udm.tsv"),
              "вераны\tговорить\tвераны гл. перех.\\n[2-е спряж.; 3 л. ед. ч.: наст. вр. вера, "
              "прош. вр. вераз; упр. дат. п.]\\nговорить\n"
              "вераськыны\tпоговорить, договориться\tвераськыны гл.\\n[возвр.-страд. от "
              "вераны; 1-е спряж.; 3 л. ед. ч.: наст. вр. вераське, прош. вр. вераськиз]\\n1) "
              "поговорить\\n2) договориться\n"
              "дор\tродина\tдор сущ.\\nродина\n"
              "дор\tоколо\tдор сущ. послелог.\\n[вх. п. доры; местн. п. дорын]\\nоколо\n"
              "дораз\t\tдораз послелог. местн. п., притяж. 3 л. ед. ч. от дор: около\n"
              "доры\t\tдоры послелог. вх. п. от дор: около\n"
              "дорын\t\tдорын послелог. местн. п. от дор: около\n"
              "дышетскыны\tучиться, обучаться\tдышетскыны гл. неперех.\\n[1-е спряж.]\\n1) "
              "учиться\\n2) обучаться\n"
              "дышетыны\tнаучить\tдышетыны гл. перех.\\n[1-е спряж.]\\nнаучить\n"
              "мон\tя\tмон мест.\\nя\n"
              "мынам\t\tмынам мест. род. п. от мон (я)\n"
              "син\tглаз\tсин сущ.\\n[косв. основа синм-]\\nглаз\n");
}

TEST(LexiconTsv, RefusesFormsFileItCannotRead) {
    TempDir dir;
    writeLexicon(dir / "lexicon");
    testsupport::writeFile(dir / "grammar.tsv", "verb\tudm_lexemes_V.txt:1\tвера\n");
    const RunResult r = convert(dir / "lexicon", dir / "udm.tsv", dir / "grammar.tsv");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("grammar.tsv:1: not a line of lexicon-grammar"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "udm.tsv"));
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
             (dir / "udm.tsv").string(), "--grammar", (built() / "grammar.tsv").string()});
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

// The forms the converter reads, made again in another time zone and locale: the build's bytes.
TEST(ShippedDictionary, FormsRebuildToTheSameBytes) {
    REQUIRE_BUILT_DICTIONARY();
#ifdef TOLVARIN_SANITIZED
    GTEST_SKIP() << "20 s in the Release tree, minutes under the sanitizers, which made the "
                    "dictionary's forms with it already";
#endif
    TempDir dir;
    const RunResult grammar =
        run({"env", "TZ=Pacific/Kiritimati", "LC_ALL=C", env("TOLVARIN_LEXICON_GRAMMAR"),
             TOLVARIN_MORPH_FILE, (testsupport::sourceDir() / "third_party/uniparser-udm").string(),
             (dir / "grammar.tsv").string()});
    ASSERT_EQ(grammar.exitCode, 0) << grammar.err;
    EXPECT_TRUE(testsupport::readFile(dir / "grammar.tsv") ==
                testsupport::readFile(built() / "grammar.tsv"))
        << "lexicon-grammar's output differs from the build's";
}

TEST(ShippedDictionary, HoldsKnownEntries) {
    REQUIRE_BUILT_DICTIONARY();
    const std::vector<BuiltEntry>& entries = builtEntries();
    EXPECT_GE(entries.size(), 45000u);
    const BuiltEntry known[] = {
        // A noun of two senses (and a record with a misspelt stem that adds none).
        {u"кыл", u"язык, слово", u"кыл сущ.\r\n1) язык\r\n2) слово"},
        // A transitive verb: its conjugation, present and past, and the case it governs.
        {u"адӟыны", u"видеть",
         u"адӟыны гл. перех.\r\n[1-е спряж.; 3 л. ед. ч.: наст. вр. адӟе, прош. вр. адӟиз; упр. "
         u"исх. п.]\r\nвидеть"},
        // Homonyms: a noun and a verb form, the noun first.
        {u"вал", u"лошадь", u"вал сущ.\r\nлошадь"},
        {u"вал", u"был, было", u"вал гл.\r\nбыл, было"},
        // A Russian loan.
        {u"кабина", u"кабина", u"кабина сущ. рус.\r\nкабина"},
        // A derived noun of the lexical rules, and a place name.
        {u"абдран", u"удивление, изумление, восхищение, диковина, диво",
         u"абдран сущ.\r\n[отглаг. сущ. от абдраны]\r\n1) удивление, изумление, "
         u"восхищение\r\n2) диковина, диво"},
        {u"Абердин", u"Абердин", u"Абердин сущ.\r\nАбердин"},
        // A place name and an abbreviation of the names file.
        {u"Можга", u"Можга", u"Можга сущ.\r\nМожга"},
        {u"АССР", u"АССР", u"АССР сущ. рус. сокр.\r\nАССР"},
        // A derived verb, its headword made by the grammar.
        {u"вераськыны", u"поговорить, говорить, посоветоваться, советоваться, договориться",
         u"вераськыны гл.\r\n[возвр.-страд. от вераны; 1-е спряж.; 3 л. ед. ч.: наст. вр. "
         u"вераське, прош. вр. вераськиз]\r\n1) поговорить, говорить\r\n2) посоветоваться, "
         u"советоваться\r\n3) договориться"},
        // Oblique stems.
        {u"син", u"глаз", u"син сущ.\r\n[косв. основы синм-, синьм-]\r\nглаз"},
        // A postpositional noun beside the noun of its spelling, and the references of its
        // forms and of a pronoun's.
        {u"дор", u"родина, родной дом", u"дор сущ.\r\n1) родина\r\n2) родной дом"},
        {u"дорын", u"", u"дорын послелог. местн. п. от дор: около"},
        {u"мынам", u"", u"мынам мест. род. п. от мон (я)"},
        {u"солэн", u"", u"солэн мест. род. п. от со (он/она/оно)"},
        {u"ачиз", u"", u"ачиз мест. им. п., 3 л. ед. ч. от ас (сам, свой)"},
        // Possessive nominatives a printed dictionary lists: a pronoun's, an adjectival
        // pronoun's, a postpositional noun's.
        {u"ваньмыз", u"", u"ваньмыз мест. им. п., притяж. 3 л. ед. ч. от вань (все, всё)"},
        {u"кудӥз", u"", u"кудӥз мест. прил. им. п., притяж. 3 л. ед. ч. от куд (который)"},
        {u"палыз", u"", u"палыз послелог. им. п., притяж. 3 л. ед. ч. от пал: сторона"},
        // What the converter once misread (see LexiconTsv.ReadsTheLexiconsTextAsAReaderShould).
        {u"суланы", u"появиться",
         u"суланы гл. неперех.\r\n[2-е спряж.; 3 л. ед. ч.: наст. вр. сула, прош. вр. "
         u"сулаз]\r\nпоявиться (о пузырях)"},
        {u"пыдйыл", u"бродяга, встать на ноги",
         u"пыдйыл сущ.\r\nпыдйыл адями — бродяга; пыдйылэ султыны — встать на ноги"},
        {u"Азбаркузё", u"дух — хозяин двора", u"Азбаркузё сущ.\r\nдух — хозяин двора"},
        {u"вужон", u"тошнота, позывы на рвоту, слюнотечение",
         u"вужон сущ.\r\n[отглаг. сущ. от вужыны]\r\nкӧл ~:\r\n1) тошнота, позывы на "
         u"рвоту\r\n2) слюнотечение"},
        {u"Арча", u"Арск, воршуд", u"Арча сущ.\r\n1) Арск\r\n2) фил. воршуд"},
        {u"патрон", u"патрон", u"патрон сущ. рус.\r\nв разн. патрон"},
        {u"медам", u"показатель прохибитива, же",
         u"медам част.\r\n1) показатель прохибитива (пусть не)\r\n2) в знач. усил. частицы "
         u"же"},
        {u"туро", u"покаяться, раскаяться",
         u"туро сущ.\r\n~ карыны кр. ж. м. — покаяться, раскаяться"},
        {u"плотина", u"плотина", u"плотина сущ. рус.\r\nплотина"},
        {u"кайран", u"удивляться", u"кайран сущ.\r\n~ кельыны — удивляться"},
        {u"ке", u"-то, -либо, -нибудь",
         u"ке част.\r\n-то, -либо, -нибудь (показатель неопределённых местоимений)"},
        {u"нуналлык", u"дневной, -дневный", u"нуналлык прил.\r\nдневной, -дневный"},
        {u"вера", u"вымя", u"вера сущ.\r\nвымя"},
        {u"вера", u"вера", u"вера сущ. рус.\r\nвера"},
        {u"дышетон", u"учение, обучение, воспитание, изучение",
         u"дышетон сущ.\r\n[отглаг. сущ. от дышетыны]\r\n1) учение, обучение\r\n2) "
         u"воспитание\r\n3) изучение"},
        {u"азон-калгон", u"блуд, прелюбодеяние, блудодеяние",
         u"азон-калгон сущ.\r\nблуд, прелюбодеяние, блудодеяние"},
        {u"амезь", u"лемех, сошник, ральник", u"амезь сущ.\r\nлемех, сошник, ральник"},
        {u"блять", u"блять", u"блять част. рус. обсц.\r\nблять"},
    };
    for (const BuiltEntry& k : known) {
        SCOPED_TRACE(text::toUtf8(k.memo));
        auto it = std::find_if(entries.begin(), entries.end(), [&](const BuiltEntry& e) {
            return e.udm == k.udm && e.memo == k.memo;
        });
        ASSERT_NE(it, entries.end());
        EXPECT_EQ(text::toUtf8(it->rus), text::toUtf8(k.rus));
    }
    // Homonyms stand next to each other, the noun first; a native word before a Russian loan.
    auto vals = std::find_if(entries.begin(), entries.end(),
                             [](const BuiltEntry& e) { return e.udm == u"вал"; });
    ASSERT_NE(vals + 1, entries.end());
    EXPECT_EQ(text::toUtf8(vals->memo.substr(0, 8)), "вал сущ.");
    EXPECT_EQ(text::toUtf8((vals + 1)->memo.substr(0, 7)), "вал гл.");
    auto tons = std::find_if(entries.begin(), entries.end(),
                             [](const BuiltEntry& e) { return e.udm == u"тон"; });
    ASSERT_NE(tons + 1, entries.end());
    EXPECT_EQ(text::toUtf8(tons->memo), "тон мест.\r\nты");
    EXPECT_EQ(text::toUtf8((tons + 1)->memo.substr(0, 13)), "тон сущ. рус.");
    // Personal and family names are left out, and so are what is no Udmurt word: the Russian
    // infinitives, Russian verbs with an Udmurt suffix, place names shortened to a letter and
    // the records of a misspelt stem alone.
    for (const char16_t* word :
         {u"Иван", u"Абаев", u"Иванович", u"говорить", u"вскрыть", u"показывать", u"пиздеть",
          u"говоритьтыны", u"обсуждатьтыны", u"Б-кез", u"В-труд", u"М-итча", u"кивалтӥсь"}) {
        EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [&](const BuiltEntry& e) {
            return e.udm == word;
        })) << text::toUtf8(word);
    }
    const std::regex russianInfinitive(R"((ть|ться|ти|чь|чься)$)");
    for (const BuiltEntry& e : entries) {
        const bool russianVerb =
            e.memo.starts_with(e.udm + u" гл. ") &&
            e.memo.substr(0, e.memo.find(u'\r')).find(u"рус.") != std::u16string::npos;
        if (!russianVerb) continue;
        EXPECT_FALSE(std::regex_search(text::toUtf8(e.udm), russianInfinitive))
            << text::toUtf8(e.memo);
    }
}

// ---- the forms the grammar gave: read back by the analyser ----------------------------------

const morph::Analyzer& analyzer() {
    static const morph::Analyzer a = morph::Analyzer::open(TOLVARIN_MORPH_FILE);
    return a;
}

std::vector<std::string> splitOn(const std::string& s, const std::string& by) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = s.find(by, start)) != std::string::npos; start = at + by.size())
        out.push_back(s.substr(start, at - start));
    out.push_back(s.substr(start));
    return out;
}

// The article's lines, and its grammar line without its brackets ("" when it has none).
std::vector<std::string> linesOf(const BuiltEntry& e) {
    return splitOn(text::toUtf8(e.memo), "\r\n");
}
std::string grammarLine(const BuiltEntry& e) {
    std::vector<std::string> lines = linesOf(e);
    if (lines.size() < 2 || !lines[1].starts_with("[") || !lines[1].ends_with("]")) return "";
    return lines[1].substr(1, lines[1].size() - 2);
}

// "возвр.-страд., многократн." → "PASS-ITER"; "" for words that name no derivation.
std::string derivationOf(const std::string& labels) {
    static const std::map<std::string, std::string> gloss = {
        {"возвр.-страд.", "PASS"}, {"многократн.", "ITER"}, {"понуд.", "CAUS"}};
    std::string d;
    for (const std::string& l : splitOn(labels, ", ")) {
        auto it = gloss.find(l);
        if (it == gloss.end()) return "";
        d += (d.empty() ? "" : "-") + it->second;
    }
    return d;
}

bool hasTags(const morph::Reading& r, std::initializer_list<const char*> tags) {
    auto ft = r.formTags();
    return std::all_of(tags.begin(), tags.end(), [&](const char* t) {
        return std::find(ft.begin(), ft.end(), t) != ft.end();
    });
}

// "3 л. ед. ч.: наст. вр. A, прош. вр. B" of a grammar line: present and past, each read as the
// 3rd person singular of that tense of `lemma` (with the derivation, for a derived verb).
// A lemma as the converter writes it: the lexicon ends a few with a full stop.
std::string lemmaOf(const morph::Reading& r) {
    std::string l = morph::normalizedSpelling(r.lemma);
    while (l.ends_with("."))
        l.pop_back();
    return l;
}

// "3 л. ед. ч.: наст. вр. A, прош. вр. B" of a grammar line (one of them where the grammar makes
// only one: кулыны has no present кулэ): each read as the 3rd person singular of that tense of
// `lemma`, with the derivation for a derived verb.
void expectPrincipalForms(const std::string& part, const std::string& lemma,
                          const std::string& derivation) {
    static const std::regex forms(
        R"(^3 л\. ед\. ч\.: (?:наст\. вр\. (\S+))?(?:, )?(?:прош\. вр\. (\S+))?$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(part, m, forms) && (m[1].matched || m[2].matched)) << part;
    static const std::regex derived("PASS|ITER|CAUS");
    for (auto [form, tense] : {std::pair{m[1].str(), "prs"}, std::pair{m[2].str(), "pst"}}) {
        if (form.empty()) continue;
        bool read = false;
        for (const morph::Reading& r : analyzer().analyze(form).readings)
            read |= lemmaOf(r) == lemma && hasTags(r, {"3", "sg"}) && hasTags(r, {tense}) &&
                    (derivation.empty() ? !std::regex_search(r.gloss, derived)
                                        : r.gloss == "STEM-" + derivation ||
                                              r.gloss.starts_with("STEM-" + derivation + "-"));
        EXPECT_TRUE(read) << form << " is no " << tense << " of " << lemma << " " << derivation;
    }
}

// Each derived verb reads back as the infinitive of the derivation it names of its base, and
// its present and past as that verb's; so do the verbs' principal forms.
TEST(ShippedDictionary, DerivedVerbsAndPrincipalFormsReadBackAsTheGrammarMadeThem) {
    REQUIRE_BUILT_DICTIONARY();
    size_t derived = 0, verbs = 0;
    for (const BuiltEntry& e : builtEntries()) {
        const std::string headword = text::toUtf8(e.udm), grammar = grammarLine(e);
        if (!e.memo.starts_with(e.udm + u" гл.") || grammar.empty()) continue;
        SCOPED_TRACE(text::toUtf8(e.memo));
        std::vector<std::string> parts = splitOn(grammar, "; ");
        std::string derivation, base;
        for (const std::string& p : parts) {
            const std::string from = " от ";
            size_t at = p.find(from);
            if (at == std::string::npos) continue;
            derivation = derivationOf(p.substr(0, at));
            base = p.substr(at + from.size());
            ASSERT_FALSE(derivation.empty()) << p;
            bool read = false;
            for (const morph::Reading& r : analyzer().analyze(headword).readings)
                read |=
                    r.pos == "V" && lemmaOf(r) == base && r.gloss == "STEM-" + derivation + "-INF";
            EXPECT_TRUE(read) << headword << " is no infinitive of " << derivation << " of "
                              << base;
        }
        derived += !derivation.empty();
        for (const std::string& p : parts)
            if (p.starts_with("3 л.")) {
                ++verbs;
                expectPrincipalForms(p, derivation.empty() ? headword : base, derivation);
            }
    }
    EXPECT_GE(derived, 2800u);
    EXPECT_GE(verbs, 7500u);
}

// Each reference entry names forms of its lemma that the analyser reads so (case, possessor and
// number alike), and leads to an entry of that lemma; a postpositional noun's grammar line lists
// such forms too.
TEST(ShippedDictionary, ReferenceEntriesNameFormsOfTheirLemma) {
    REQUIRE_BUILT_DICTIONARY();
    const std::vector<BuiltEntry>& entries = builtEntries();
    std::set<std::string> headwords;
    for (const BuiltEntry& e : entries)
        headwords.insert(text::toUtf8(e.udm));
    static const std::map<std::string, std::string> cases = {
        {"им. п.", "nom"},        {"род. п.", "gen"},       {"вин. п.", "acc"},
        {"отдел. п.", "abl"},     {"дат. п.", "dat"},       {"твор. п.", "ins"},
        {"лиш. п.", "car"},       {"соотв. п.", "adv"},     {"местн. п.", "loc"},
        {"вх. п.", "ill"},        {"исх. п.", "el"},        {"отправ. п.", "egr"},
        {"переходн. п.", "prol"}, {"предельн. п.", "term"}, {"направ. п.", "app"}};
    static const std::map<std::string, std::string> possessors = {{"притяж. 1 л. ед. ч.", "1sg"},
                                                                  {"притяж. 2 л. ед. ч.", "2sg"},
                                                                  {"притяж. 3 л. ед. ч.", "3sg"},
                                                                  {"притяж. 1 л. мн. ч.", "1pl"},
                                                                  {"притяж. 2 л. мн. ч.", "2pl"},
                                                                  {"притяж. 3 л. мн. ч.", "3pl"},
                                                                  {"мн. ч.", "pl"}};
    // Whether the analyser reads form as a form of lemma with every one of tags (a postpositional
    // noun's, when asked).
    auto reads = [&](const std::string& form, const std::string& lemma,
                     const std::vector<std::string>& tags, bool postpositional) {
        auto has = [](const morph::Reading& r, const std::string& t) {
            return std::find(r.tags.begin(), r.tags.end(), t) != r.tags.end();
        };
        for (const morph::Reading& r : analyzer().analyze(form).readings)
            if (lemmaOf(r) == lemma && (!postpositional || has(r, "rel_n")) &&
                std::all_of(tags.begin(), tags.end(),
                            [&](const std::string& t) { return has(r, t); }))
                return true;
        return false;
    };
    const std::regex reference(
        R"(^(\S+) (мест\.(?: прил\.| нареч\.)?|послелог\.) (.+) от (\S+)(?: \(.*\)|: .*)?$)");
    size_t references = 0, listed = 0;
    for (const BuiltEntry& e : entries) {
        const std::string memo = text::toUtf8(e.memo);
        std::smatch m;
        if (std::regex_match(memo, m, reference) && memo.find('\r') == std::string::npos) {
            SCOPED_TRACE(memo);
            ++references;
            EXPECT_TRUE(e.rus.empty());
            EXPECT_TRUE(headwords.count(m[4].str())) << "no entry " << m[4];
            for (const std::string& reading : splitOn(m[3].str(), "; ")) {
                std::vector<std::string> tags;
                for (const std::string& term : splitOn(reading, ", ")) {
                    if (cases.count(term)) tags.push_back(cases.at(term));
                    if (possessors.count(term)) tags.push_back(possessors.at(term));
                }
                EXPECT_FALSE(tags.empty()) << reading;
                EXPECT_TRUE(reads(m[1].str(), m[4].str(), tags, m[2].str() == "послелог."))
                    << m[1] << " is no " << reading << " of " << m[4];
            }
        }
        if (memo.starts_with(text::toUtf8(e.udm) + " сущ. послелог.")) {
            SCOPED_TRACE(memo);
            for (const std::string& part : splitOn(grammarLine(e), "; "))
                for (const auto& [term, kase] : cases)
                    if (part.starts_with(term + " "))
                        for (const std::string& form :
                             splitOn(part.substr(term.size() + 1), ", ")) {
                            ++listed;
                            EXPECT_TRUE(reads(form, text::toUtf8(e.udm), {kase}, true))
                                << form << " is no " << term;
                        }
        }
    }
    EXPECT_GE(references, 10000u);
    EXPECT_GE(listed, 500u);
}

// The About page's credits, NOTICE, the manual page, the package's description and changelog and
// the metainfo name the lexicon's authors as its licence does, and the number of entries the
// built dictionary has.
TEST(ShippedDictionary, TheCreditsNameItsSourceAndSize) {
    REQUIRE_BUILT_DICTIONARY();
    const fs::path src = testsupport::sourceDir();
    std::string licence = testsupport::readFile(src / "third_party/uniparser-udm/LICENSE");
    licence = licence.substr(0, licence.find('\n'));
    // "Copyright (c) 2014-2026 A <a@b>, B <c@d>, C, D <e@f>" → "A, B, C, D"
    std::string authors =
        std::regex_replace(licence, std::regex(R"(^Copyright \(c\) [0-9-]+ )"), "");
    authors = std::regex_replace(authors, std::regex(R"( <[^>]*>)"), "");
    ASSERT_NE(authors.find("Arkhangelskiy"), std::string::npos) << licence;
    const std::string n = std::to_string(builtEntries().size());
    const std::string english = n.substr(0, n.size() - 3) + "," + n.substr(n.size() - 3);
    const std::string russian = n.substr(0, n.size() - 3) + " " + n.substr(n.size() - 3);
    struct Document {
        const char* file;
        std::vector<std::string> says;
    };
    const Document documents[] = {
        {"app/Credits.h", {authors, russian, "лицензия MIT", "uniparser-grammar-udm"}},
        {"NOTICE", {authors, english, "MIT License"}},
        {"packaging/man/tolvarin.1.in", {authors, english, "MIT licence"}},
        {"packaging/Install.cmake", {english, "MIT licence"}},
        {"packaging/changelog.in", {english}},
        {"resources/org.tolvarin.Tolvarin.metainfo.xml.in", {authors, english, russian, "MIT"}},
    };
    for (const Document& d : documents) {
        // Lines wrap where a blank was.
        std::string text =
            std::regex_replace(testsupport::readFile(src / d.file), std::regex(R"(\s*\n\s*)"), " ");
        for (const std::string& say : d.says)
            EXPECT_NE(text.find(say), std::string::npos) << d.file << " does not say " << say;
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
    EXPECT_EQ(text::toUtf8(entries[0].memo), "а част.\r\nвопр. частица");
    EXPECT_EQ(text::toUtf8(entries[1].memo), "а союз рус.\r\nа");
}

}  // namespace
