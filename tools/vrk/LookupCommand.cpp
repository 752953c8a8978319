// vrk lookup: the entries of the dictionary for words as they stand in a text, inflected or typed
// without diacritics; with no words given, a batch tool reading them from standard input.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "dictionary/Schema.h"
#include "dictionary/UserFolder.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "morph/Analyzer.h"
#include "morph/Russian.h"
#include "text/Utf8.h"
#include "tools/vrk/Commands.h"
#include "tools/vrk/Json.h"
#include "tools/vrk/Lookup.h"

namespace vrk {

namespace {

namespace fs = std::filesystem;
using namespace lookup;

const char kUsage[] =
    "vrk lookup [FILE] [WORD...] [--format text|json] [--grammar GRAMMAR] [--unknown]";
const char kHelp[] =
    "Shows the dictionary's entries for each WORD as it stands in a text: inflected, capitalised,\n"
    "or typed with и о ж з ч е for ӥ ӧ ӝ ӟ ӵ ё. For each word, in this order:\n"
    "  1. the entries whose headword it is;\n"
    "  2. those whose headword it is without diacritics;\n"
    "  3. the lemmas of its analyses by the Udmurt grammar, each with its reading in Russian\n"
    "     grammatical terms (гуртъёсазы → гурт (сущ., мн. ч., местный падеж, ...)); the\n"
    "     parts of a hyphenated word that has no analysis as a whole;\n"
    "then their articles, each entry once. A word the grammar reads only as a personal name,\n"
    "patronymic or surname, which the dictionary has no entries for, is answered with its\n"
    "reading (Давидлэн → Давид (имя, родительный падеж)).\n"
    "With no WORD, standard input is text: its words are the runs of Cyrillic letters (with\n"
    "ӝ ӟ ӥ ӧ ӵ), hyphenated words among them; digits, punctuation and Latin are passed over.\n"
    "Each distinct word (in any case) is answered once, in the order it first appears.\n"
    "\n"
    "FILE (recognised by a '/' in it, the extension .vrk or .mdb, or by being a file) is the\n"
    "dictionary. Without it, the first that exists of:\n"
    "  1. lexicon/udm.vrk of the build tree vrk was started from (when it was);\n"
    "  2. the user's, $XDG_DATA_HOME/tolvarin/udm.vrk (~/.local/share/tolvarin/udm.vrk);\n"
    "  3. the installed one, %s.\n"
    "The grammar: --grammar, else $TOLVARIN_GRAMMAR, else morph/udm.morph of the build tree\n"
    "vrk was started from, else the installed %s.\n"
    "\n"
    "Exit status: 0 when at least one word was found or read, 1 when none was or on\n"
    "failure, 2 for wrong usage.\n"
    "\n"
    "Options:\n"
    "  --format F         text (the default) or json: one JSON object a line for each word\n"
    "  --grammar GRAMMAR  the compiled Udmurt grammar (udm.morph)\n"
    "  --unknown          only the words neither found nor read, each with the number of\n"
    "                     times it occurs (text: WORD<TAB>COUNT; json: {\"word\",\"count\"})\n"
    "  --password PW      the database password, if the file has one\n";

// Where the installed data lies, from vrk's own place: the same relative path as between the
// installed bin and data folders, so that any prefix works.
fs::path selfDir() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

fs::path installedData() {
    fs::path dir = selfDir();
    if (dir.empty()) return fs::path(TOLVARIN_VRK_DATA_DIR);
    return (dir / TOLVARIN_VRK_TO_DATA).lexically_normal();
}

// The build tree vrk runs from, if it does: the folder of its CMakeCache.txt, as far above vrk
// as the build puts it; empty otherwise (an installed vrk).
fs::path buildTree() {
    fs::path dir = selfDir();
    if (dir.empty()) return {};
    fs::path tree = (dir / TOLVARIN_VRK_TO_TREE).lexically_normal();
    std::error_code error;
    return fs::is_regular_file(tree / "CMakeCache.txt", error) ? tree : fs::path();
}

fs::path userDictionary() {
    const fs::path folder = dictionary::userFolder();
    return folder.empty() ? folder : folder / dictionary::kFileName;
}

bool looksLikeFile(const std::string& a) {
    auto ends = [&](std::string_view ext) {
        if (a.size() < ext.size()) return false;
        for (size_t i = 0; i < ext.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[a.size() - ext.size() + i])) != ext[i])
                return false;
        return true;
    };
    std::error_code error;
    return a.find('/') != std::string::npos || ends(".vrk") || ends(".mdb") ||
           fs::is_regular_file(a, error);
}

Dictionary loadDictionary(const std::string& file) {
    jet::OpenOptions o;
    o.readOnly = true;
    if (globalOptions().havePassword) {
        auto pw = text::toUtf16(globalOptions().password);
        if (!pw) throw std::runtime_error("the password is not valid UTF-8");
        o.password = *pw;
    }
    auto db = jet::Database::open(file, o);
    const std::string table = text::toUtf8(dictionary::kTable);
    const jet::Table def = dictionaryTable(*db, file);
    const int udm = def.columnIndex(dictionary::kUdm), memo = def.columnIndex(dictionary::kMemo);
    if (udm < 0 || memo < 0)
        throw std::runtime_error("the table \"" + table + "\" of '" + file + "' has no column " +
                                 text::toUtf8(udm < 0 ? dictionary::kUdm : dictionary::kMemo));
    Dictionary d;
    db->scan(def, [&](jet::RowId, std::vector<jet::Value>& row) {
        const auto* h = std::get_if<std::u16string>(&row[size_t(udm)]);
        const auto* a = std::get_if<std::u16string>(&row[size_t(memo)]);
        if (!h) return true;
        Entry e;
        e.headword = text::toUtf8(*h);
        if (a) {
            // Access keeps CR LF; a terminal wants LF.
            std::u16string text;
            for (size_t i = 0; i < a->size(); ++i) {
                if ((*a)[i] == u'\r' && i + 1 < a->size() && (*a)[i + 1] == u'\n') continue;
                text.push_back((*a)[i] == u'\r' ? u'\n' : (*a)[i]);
            }
            while (!text.empty() && (text.back() == u'\n' || text.back() == u' '))
                text.pop_back();
            e.article = text::toUtf8(text);
        }
        d.add(std::move(e));
        return true;
    });
    return d;
}

// The word with each byte that is not part of UTF-8 text as U+FFFD: a line of a file in another
// coding is still answered, and the answer (JSON above all) stays text.
std::string readable(const std::string& word) {
    if (text::toUtf16(word)) return word;
    std::string out;
    for (size_t i = 0; i < word.size();) {
        size_t length = 1;
        while (length <= 4 && i + length <= word.size() && !text::toUtf16(word.substr(i, length)))
            ++length;
        if (length <= 4 && i + length <= word.size()) {
            out.append(word, i, length);
            i += length;
        } else {
            out += "\uFFFD";
            ++i;
        }
    }
    return out;
}

const char* kindName(Kind k) {
    switch (k) {
        case Kind::Headword:
            return "headword";
        case Kind::WithoutDiacritics:
            return "without-diacritics";
        case Kind::Analysis:
            break;
    }
    return "analysis";
}

void readingLines(std::string& out, const Result& r) {
    std::vector<std::string> lines;
    for (const morph::Reading& n : r.readNoEntry) {
        std::string line = r.word + " → " + readingText(n);
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
    for (const std::string& l : lines)
        out += l + "\n";
}

void writeText(std::string& out, const Result& r, const Dictionary& d) {
    if (!r.readNoEntry.empty()) {
        readingLines(out, r);
        return;
    }
    if (!r.found()) {
        out += r.word + ": not found\n";
        return;
    }
    std::vector<std::string> lines;
    for (const Way& w : r.ways) {
        std::string line = w.word + " → ";
        if (w.kind == Kind::Analysis) {
            line += morph::summary(w.reading);
            if (!w.reading.derivedTranslation.empty())
                line += " «" + w.reading.derivedTranslation + "»";
        } else {
            line += w.headword +
                    (w.kind == Kind::Headword ? " (headword)" : " (headword without diacritics)");
        }
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
    for (const std::string& l : lines)
        out += l + "\n";
    for (uint32_t e : r.entries) {
        out += "\n";
        out += d.entries()[e].article.empty() ? d.entries()[e].headword : d.entries()[e].article;
        out += "\n";
    }
}

void field(std::string& out, const char* name, std::string_view value) {
    out += ",\"";
    out += name;
    out += "\":";
    appendJsonString(out, value);
}

void writeReading(std::string& out, const morph::Reading& x) {
    field(out, "lemma", x.lemma);
    field(out, "pos", x.pos);
    field(out, "form", x.form);
    out += ",\"tags\":[";
    for (size_t t = 0; t < x.tags.size(); ++t) {
        if (t) out += ',';
        appendJsonString(out, x.tags[t]);
    }
    out += "],\"form_tags\":[";
    auto formTags = x.formTags();
    for (size_t t = 0; t < formTags.size(); ++t) {
        if (t) out += ',';
        appendJsonString(out, formTags[t]);
    }
    out += ']';
    field(out, "description", morph::describe(x));
}

void writeJson(std::string& out, const Result& r, const Dictionary& d) {
    out += "{\"word\":";
    appendJsonString(out, r.word);
    out += ",\"found\":";
    out += r.found() ? "true" : "false";
    if (!r.readNoEntry.empty()) {
        // Read, but no entry: the readings, no articles.
        out += ",\"read\":true,\"matches\":[";
        for (size_t i = 0; i < r.readNoEntry.size(); ++i) {
            if (i) out += ',';
            out += personalName(r.readNoEntry[i]) ? "{\"kind\":\"name\"" : "{\"kind\":\"reading\"";
            field(out, "word", r.word);
            writeReading(out, r.readNoEntry[i]);
            field(out, "summary", readingText(r.readNoEntry[i]));
            out += ",\"entries\":[]}";
        }
        out += "],\"entries\":[]}\n";
        return;
    }
    out += ",\"matches\":[";
    for (size_t i = 0; i < r.ways.size(); ++i) {
        const Way& w = r.ways[i];
        if (i) out += ',';
        out += "{\"kind\":\"";
        out += kindName(w.kind);
        out += '"';
        field(out, "word", w.word);
        if (w.kind == Kind::Analysis) {
            const morph::Reading& x = w.reading;
            writeReading(out, x);
            field(out, "summary", morph::summary(x));
            if (!x.derivedLemma.empty()) {
                field(out, "derived_lemma", x.derivedLemma);
                field(out, "derived_pos", x.derivedPos);
            }
            if (!x.derivedTranslation.empty())
                field(out, "derived_translation", x.derivedTranslation);
        } else {
            field(out, "headword", w.headword);
        }
        out += ",\"entries\":[";
        for (size_t e = 0; e < w.entries.size(); ++e) {
            if (e) out += ',';
            out += std::to_string(w.entries[e]);
        }
        out += "]}";
    }
    out += "],\"entries\":[";
    for (size_t i = 0; i < r.entries.size(); ++i) {
        const Entry& e = d.entries()[r.entries[i]];
        if (i) out += ',';
        out += "{\"headword\":";
        appendJsonString(out, e.headword);
        field(out, "article", e.article);
        out += '}';
    }
    out += "]}\n";
}

std::string jsonString(std::string_view s) {
    std::string out;
    appendJsonString(out, s);
    return out;
}

void write(const std::string& out) {
    if (!out.empty() && std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
        throw std::runtime_error("cannot write the output");
}

void help() {
    fs::path data = installedData();
    std::printf(kHelp, (data / "udm.vrk").c_str(), (data / "udm.morph").c_str());
}

int runLookup(const Args& args) {
    bool json = false;
    if (const std::string* f = args.value("format")) {
        if (*f == "json")
            json = true;
        else if (*f != "text")
            return fail("unknown format '" + *f + "' (text or json) (see vrk lookup --help)", 2);
    }
    std::vector<std::string> words = args.positional;
    std::string file;
    if (!words.empty() && looksLikeFile(words.front())) {
        file = words.front();
        words.erase(words.begin());
    }
    const bool unknownOnly = args.flag("unknown");
    const fs::path data = installedData(), tree = buildTree();
    std::error_code error;
    if (file.empty()) {
        std::vector<fs::path> places;
        if (!tree.empty()) places.push_back(tree / "lexicon" / "udm.vrk");
        if (fs::path user = userDictionary(); !user.empty()) places.push_back(user);
        places.push_back(data / "udm.vrk");
        for (const fs::path& p : places)
            if (fs::exists(p, error)) {
                file = p.string();
                break;
            }
        if (file.empty()) {
            std::string tried;
            for (size_t i = 0; i < places.size(); ++i)
                tried += (i ? ", " : "") + places[i].string();
            return fail("no dictionary: none of " + tried + " exists; name one as FILE");
        }
    }
    std::string grammar;
    std::string grammarFrom;
    if (const std::string* g = args.value("grammar")) {
        grammar = *g;
    } else if (const char* env = std::getenv("TOLVARIN_GRAMMAR"); env && *env) {
        grammar = env;
        grammarFrom = " (from TOLVARIN_GRAMMAR)";
    } else if (!tree.empty() && fs::exists(tree / "morph" / "udm.morph", error)) {
        grammar = (tree / "morph" / "udm.morph").string();
    } else {
        grammar = (data / "udm.morph").string();
    }

    std::unique_ptr<morph::Analyzer> analyzer;
    try {
        analyzer = std::make_unique<morph::Analyzer>(morph::Analyzer::open(grammar));
    } catch (const std::exception& e) {
        std::string places = "--grammar, $TOLVARIN_GRAMMAR, ";
        if (!tree.empty()) places += (tree / "morph" / "udm.morph").string() + ", ";
        places += (data / "udm.morph").string();
        return fail("cannot read the grammar" + grammarFrom + ": " + std::string(e.what()) +
                    " (looked for in this order: " + places + ")");
    }
    Dictionary dictionary;
    try {
        dictionary = loadDictionary(file);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    Lookup lookup(dictionary, *analyzer);

    bool anyFound = false;
    std::string out;
    auto answer = [&](const std::string& typed) {
        const std::string word = readable(typed);
        if (word != typed)
            std::fprintf(stderr, "vrk: a word is not UTF-8 text; it is looked up as '%s'\n",
                         word.c_str());
        Result r = lookup.find(word);
        anyFound |= r.found() || !r.readNoEntry.empty();
        if (unknownOnly) return r.found() || !r.readNoEntry.empty();
        if (json)
            writeJson(out, r, dictionary);
        else
            writeText(out, r, dictionary);
        return true;
    };
    if (!words.empty()) {
        bool first = true;
        for (const std::string& w : words) {
            size_t before = out.size();
            if (!first && !json && !unknownOnly) out += "\n";
            if (!answer(w)) {
                out.resize(before);
                out += (json ? "{\"word\":" + jsonString(w) + ",\"count\":1}" : w + "\t1") + "\n";
            }
            first = false;
        }
        write(out);
    } else {
        // Running text. Each word once, answered when it first appears, so that a person typing
        // sees each answer at once; --unknown counts to the end.
        const bool typed = ::isatty(STDIN_FILENO);
        std::unordered_map<std::string, size_t> seen;  // by the analyser's spelling
        std::vector<std::pair<std::string, size_t>> unknown;
        std::string line;
        bool first = true;
        while (std::getline(std::cin, line)) {
            for (const std::string& w : textWords(readable(line))) {
                auto [it, added] = seen.emplace(morph::normalizedSpelling(w), unknown.size());
                if (!added) {
                    if (it->second != SIZE_MAX) ++unknown[it->second].second;
                    continue;
                }
                if (!first && !json && !unknownOnly) out += "\n";
                first = false;
                if (answer(w)) {
                    it->second = SIZE_MAX;
                } else {
                    unknown.emplace_back(w, 1);
                }
            }
            if (typed || out.size() >= (1 << 16)) {
                write(out);
                out.clear();
                if (typed) std::fflush(stdout);
            }
        }
        if (unknownOnly)
            for (const auto& [w, n] : unknown)
                out +=
                    (json ? "{\"word\":" + jsonString(w) + ",\"count\":" + std::to_string(n) + "}"
                          : w + "\t" + std::to_string(n)) +
                    "\n";
        write(out);
    }
    if (std::fflush(stdout) != 0) return fail("cannot write the output");
    return anyFound ? 0 : 1;
}

}  // namespace

const Command kLookupCommand{
    "lookup", kUsage, {{"format", "a value"}, {"grammar", "a file"}, {"unknown"}}, help, runLookup};

}  // namespace vrk
