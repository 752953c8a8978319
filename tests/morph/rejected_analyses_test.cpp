// bad_analyses.txt on the real grammar: the analyses it rejects are not produced, while the same
// grammar compiled without the file does produce them.

#include <gtest/gtest.h>

#include <fstream>

#include "MorphTestSupport.h"
#include "morph/Regex.h"
#include "morph/format/CompiledFile.h"
#include "text/JsonValue.h"
#include "text/Utf8.h"

namespace fs = std::filesystem;

namespace {

struct Template {
    std::string word;  // the wf the template names, a plain word
    std::vector<std::pair<std::string, morph::Regex>> fields;
};

// The templates whose wf is one plain word: those can be tried as they stand.
std::vector<Template> plainTemplates() {
    std::ifstream in(morphtest::sourceDir() / "bad_analyses.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    text::JsonValue doc = text::parseJson(text);
    std::vector<Template> out;
    for (const auto& v : doc.items) {
        Template t;
        for (size_t i = 0; i < v.keys.size(); ++i) {
            const std::string& key = v.keys[i];
            if (v.items[i].kind != text::JsonValue::String) continue;
            std::string p = v.items[i].text;
            if (key == "wf") {
                if (p.find_first_of(".^$*+?()[]{}|\\") != std::string::npos) break;
                t.word = p;
            }
            // As upstream compiles a template: anchored at both ends.
            while (!p.empty() && (p.front() == '^' || p.front() == '$'))
                p.erase(0, 1);
            while (!p.empty() && (p.back() == '^' || p.back() == '$'))
                p.pop_back();
            p.insert(p.begin(), '^');
            p.push_back('$');
            t.fields.emplace_back(key, morph::Regex::fromUtf8(p));
        }
        if (!t.word.empty() && t.fields.size() == v.keys.size()) out.push_back(std::move(t));
    }
    return out;
}

bool meets(const Template& t, const morph::Reading& r) {
    for (const auto& [field, re] : t.fields) {
        std::string value = field == "wf"          ? r.form
                            : field == "lemma"     ? r.lemma
                            : field == "gramm"     ? r.gramm()
                            : field == "gloss"     ? r.gloss
                            : field == "wfGlossed" ? r.segmented
                                                   : std::string("\x01");
        std::u32string v;
        for (char32_t c : text::decode(value))
            v.push_back(c);
        if (!re.search(v)) return false;
    }
    return true;
}

TEST(RejectedAnalyses, AreNotProducedButWouldBeWithoutTheFile) {
    std::vector<Template> templates = plainTemplates();
    ASSERT_GT(templates.size(), 30u);

    morphtest::TempDir dir;
    for (const auto& e : fs::directory_iterator(morphtest::sourceDir()))
        if (e.path().filename() != "bad_analyses.txt")
            fs::copy(e.path(), dir.path() / e.path().filename());
    std::string bytes = morphtest::compileDir(dir.path());
    morph::Analyzer unfiltered =
        morph::Analyzer::fromFile(morph::format::CompiledFile::fromBytes(bytes, "unfiltered"));

    size_t shownWithout = 0;
    for (const Template& t : templates) {
        for (const morph::Reading& r : morphtest::udmurt().analyze(t.word).readings)
            EXPECT_FALSE(meets(t, r)) << t.word << ": " << r.lemma << " " << r.gramm();
        for (const morph::Reading& r : unfiltered.analyze(t.word).readings)
            if (meets(t, r)) {
                ++shownWithout;
                break;
            }
    }
    // Most templates reject something the grammar would otherwise give; the others guard
    // against forms the lexicon no longer has.
    EXPECT_GT(shownWithout, templates.size() * 3 / 4) << shownWithout << " of " << templates.size();
}

}  // namespace
