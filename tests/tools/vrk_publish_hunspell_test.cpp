// vrk publish --format hunspell: the spelling dictionary made from the build's grammar, checked
// with Debian's hunspell on fixed word lists.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/tools/VrkPublishSupport.h"
#include "tests/tools/VrkTestSupport.h"

namespace {

using namespace vrkpublish;
using testsupport::run;
using testsupport::TempDir;
using vrktest::kGrammar;

std::vector<std::string> outputLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

std::string joinLines(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words)
        s += w + "\n";
    return s;
}

TEST(VrkPublishHunspell, AcceptsFormsRejectsOthersStemsToLemmasSuggestsTheDiacritics) {
    if (!testsupport::haveProgram("hunspell")) GTEST_SKIP() << "hunspell is not installed";
    TempDir dir;
    const fs::path file =
        makeDictionary(dir, {{"гурт", "деревня", "гурт сущ.\nдеревня"},
                             // A headword the grammar does not read stands as it is.
                             {"кызьпуэз", "берёзу", "кызьпуэз\nберёзу"}});
    auto r = publish(file, "hunspell", dir / "hunspell", {"--grammar", kGrammar});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Published a Hunspell dictionary of "), std::string::npos) << r.out;
    const std::string aff = testsupport::readFile(dir / "hunspell/udm_RU.aff");
    const std::string dic = testsupport::readFile(dir / "hunspell/udm_RU.dic");
    EXPECT_NE(aff.find("\nSET UTF-8\n"), std::string::npos);
    // The .dic's first line counts its words.
    std::vector<std::string> dicLines = outputLines(dic);
    ASSERT_FALSE(dicLines.empty());
    EXPECT_EQ(dicLines[0], std::to_string(dicLines.size() - 1));
    // The same grammar and file give the same bytes.
    ASSERT_EQ(publish(file, "hunspell", dir / "again", {"--grammar", kGrammar}).exitCode, 0);
    EXPECT_TRUE(folderBytes(dir / "hunspell") == folderBytes(dir / "again"));

    const std::string d = (dir / "hunspell/udm_RU").string();
    // Forms of the grammar, two levels of suffixes among them, names in their capitals, words
    // at a sentence's start, hyphenated words part by part.
    const std::vector<std::string> good = {
        "гурт", "гуртъёсазы", "Гуртъёсазы", "адӟиз", "мыноз",    "мынӥсько",   "мын",
        "ӟеч",  "ӟеч-а",      "Давидлэн",   "уг",    "кызьпуэз", "Абдульмень", "Абдульменьлэн"};
    // Corruptions, forms typed without the diacritics, a stem that is no word alone
    // (Абдульмен- of Абдульмень), a name in lower case.
    const std::vector<std::string> bad = {"гуртъёсазыыы", "гуртэсазы", "адзиз",     "зеч",
                                          "мыниз",        "мынӧз",     "Абдульмен", "давидлэн"};
    auto checked = run({"hunspell", "-d", d, "-l"}, joinLines(good) + joinLines(bad));
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    EXPECT_EQ(outputLines(checked.out), bad);

    // Stems are the lemmas, as the dictionary's headwords.
    auto stems = run({"hunspell", "-d", d, "-s"}, "гуртъёсазы\nадӟиз\nмыноз\nДавидлэн\n");
    const std::string s = stems.out;
    for (const char* line :
         {"гуртъёсазы гурт\n", "адӟиз адӟыны\n", "мыноз мыныны\n", "Давидлэн Давид\n"})
        EXPECT_NE(s.find(line), std::string::npos) << line << s;

    // A word typed without ӝ ӟ ӥ ӧ ӵ: its right spelling is the first suggestion.
    auto suggested = run({"hunspell", "-d", d, "-a"}, "зеч\nадзиз\nмыниз\nчош\nжог\n");
    for (const auto& [typed, right] :
         std::vector<std::pair<std::string, std::string>>{{"зеч", "ӟеч"},
                                                          {"адзиз", "адӟиз"},
                                                          {"мыниз", "мынӥз"},
                                                          {"чош", "ӵош"},
                                                          {"жог", "ӝог"}}) {
        size_t at = suggested.out.find("& " + typed + " ");
        ASSERT_NE(at, std::string::npos) << typed;
        size_t colon = suggested.out.find(": ", at);
        EXPECT_EQ(suggested.out.substr(colon + 2, right.size()), right) << suggested.out;
    }
}

TEST(VrkPublishHunspell, NeedsTheGrammar) {
    TempDir dir;
    const fs::path file = makeDictionary(dir, {{"гурт", "деревня", "гурт сущ.\nдеревня"}});
    auto r = publish(file, "hunspell", dir / "out");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("needs --grammar"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
