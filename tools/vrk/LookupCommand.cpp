// vrk lookup: the entries of the dictionary for words as they stand in a text, inflected or typed
// without diacritics; with no words given, a batch tool reading them from standard input.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "jet/text/Unicode.h"
#include "morph/Analyzer.h"
#include "morph/Russian.h"
#include "tools/vrk/Commands.h"
#include "tools/vrk/Json.h"
#include "tools/vrk/Lookup.h"

namespace vrk {

namespace {

namespace fs = std::filesystem;
using namespace lookup;

const char kUsage[] = "vrk lookup [FILE] [WORD...] [--format text|json] [--grammar GRAMMAR]";
const char kHelp[] =
    "Shows the dictionary's entries for each WORD as it stands in a text: inflected, capitalised,\n"
    "or typed with и о ж з ч е for ӥ ӧ ӝ ӟ ӵ ё. For each word, in this order:\n"
    "  1. the entries whose headword it is;\n"
    "  2. those whose headword it is without diacritics;\n"
    "  3. the lemmas of its analyses by the Udmurt grammar, each with its reading in Russian\n"
    "     grammatical terms (гуртъёсазы → гурт (сущ., мн. ч., местный падеж, ...)); the\n"
    "     parts of a hyphenated word that has no analysis as a whole;\n"
    "then their articles, each entry once. With no WORD, the words are read from standard\n"
    "input, one a line, and each is answered in turn.\n"
    "\n"
    "FILE (recognised by a '/' in it, the extension .vrk or .mdb, or by being a file) is the\n"
    "dictionary; by default the user's, $XDG_DATA_HOME/tolvarin/udm.vrk, and when there is\n"
    "none the installed one, %s.\n"
    "The grammar is --grammar, else $TOLVARIN_GRAMMAR, else %s.\n"
    "\n"
    "Exit status: 0 when an entry was found for at least one word, 1 when none was found or\n"
    "on failure, 2 for wrong usage.\n"
    "\n"
    "Options:\n"
    "  --format F         text (the default) or json: one JSON object a line for each word\n"
    "  --grammar GRAMMAR  the compiled Udmurt grammar (udm.morph)\n"
    "  --password PW      the database password, if the file has one\n";

// Where the installed data lies, from vrk's own place: the same relative path as between the
// installed bin and data folders, so that any prefix works.
fs::path installedData() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return fs::path(TOLVARIN_VRK_DATA_DIR);
    return (self.parent_path() / TOLVARIN_VRK_TO_DATA).lexically_normal();
}

fs::path userDictionary() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return fs::path(data) / "tolvarin" / "udm.vrk";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    return fs::path(home) / ".local" / "share" / "tolvarin" / "udm.vrk";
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
        auto pw = jet::toUtf16(globalOptions().password);
        if (!pw) throw std::runtime_error("the password is not valid UTF-8");
        o.password = *pw;
    }
    auto db = jet::Database::open(file, o);
    const std::string table = jet::toUtf8(dictionary::kTable);
    const jet::TableDef def = dictionaryTable(*db, file);
    const int udm = def.columnIndex(dictionary::kUdm), memo = def.columnIndex(dictionary::kMemo);
    if (udm < 0 || memo < 0)
        throw std::runtime_error("the table \"" + table + "\" of '" + file + "' has no column " +
                                 jet::toUtf8(udm < 0 ? dictionary::kUdm : dictionary::kMemo));
    Dictionary d;
    db->scan(def, [&](jet::RowId, std::vector<jet::Value>& row) {
        const auto* h = std::get_if<std::u16string>(&row[size_t(udm)]);
        const auto* a = std::get_if<std::u16string>(&row[size_t(memo)]);
        if (!h) return true;
        Entry e;
        e.headword = jet::toUtf8(*h);
        if (a) {
            // Access keeps CR LF; a terminal wants LF.
            std::u16string text;
            for (size_t i = 0; i < a->size(); ++i) {
                if ((*a)[i] == u'\r' && i + 1 < a->size() && (*a)[i + 1] == u'\n') continue;
                text.push_back((*a)[i] == u'\r' ? u'\n' : (*a)[i]);
            }
            while (!text.empty() && (text.back() == u'\n' || text.back() == u' '))
                text.pop_back();
            e.article = jet::toUtf8(text);
        }
        d.add(std::move(e));
        return true;
    });
    return d;
}

// The word with each byte that is not part of UTF-8 text as U+FFFD: a line of a file in another
// coding is still answered, and the answer (JSON above all) stays text.
std::string readable(const std::string& word) {
    if (jet::toUtf16(word)) return word;
    std::string out;
    for (size_t i = 0; i < word.size();) {
        size_t length = 1;
        while (length <= 4 && i + length <= word.size() && !jet::toUtf16(word.substr(i, length)))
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

void writeText(std::string& out, const Result& r, const Dictionary& d) {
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

void writeJson(std::string& out, const Result& r, const Dictionary& d) {
    out += "{\"word\":";
    appendJsonString(out, r.word);
    out += ",\"found\":";
    out += r.found() ? "true" : "false";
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
    fs::path data = installedData();
    if (file.empty()) {
        fs::path user = userDictionary();
        std::error_code error;
        if (!user.empty() && fs::exists(user, error))
            file = user.string();
        else if (fs::exists(data / "udm.vrk", error))
            file = (data / "udm.vrk").string();
        else
            return fail(
                "no dictionary: neither " +
                (user.empty() ? std::string("$XDG_DATA_HOME/tolvarin/udm.vrk") : user.string()) +
                " nor " + (data / "udm.vrk").string() + " exists; name one as FILE");
    }
    std::string grammar;
    if (const std::string* g = args.value("grammar"))
        grammar = *g;
    else if (const char* env = std::getenv("TOLVARIN_GRAMMAR"); env && *env)
        grammar = env;
    else
        grammar = (data / "udm.morph").string();

    std::unique_ptr<morph::Analyzer> analyzer;
    try {
        analyzer = std::make_unique<morph::Analyzer>(morph::Analyzer::open(grammar));
    } catch (const std::exception& e) {
        return fail("cannot read the grammar: " + std::string(e.what()) +
                    " (name it with --grammar or TOLVARIN_GRAMMAR)");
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
        anyFound |= r.found();
        if (json)
            writeJson(out, r, dictionary);
        else
            writeText(out, r, dictionary);
    };
    if (!words.empty()) {
        for (size_t i = 0; i < words.size(); ++i) {
            if (i && !json) out += "\n";
            answer(words[i]);
        }
        write(out);
    } else {
        // A batch: each line's answer goes out as soon as it is made when a person types them.
        const bool typed = ::isatty(STDIN_FILENO);
        std::string line;
        bool first = true;
        while (std::getline(std::cin, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            if (!first && !json) out += "\n";
            first = false;
            answer(line);
            if (typed || out.size() >= (1 << 16)) {
                write(out);
                out.clear();
                if (typed) std::fflush(stdout);
            }
        }
        write(out);
    }
    if (std::fflush(stdout) != 0) return fail("cannot write the output");
    return anyFound ? 0 : 1;
}

}  // namespace

const Command kLookupCommand{
    "lookup", kUsage, {{"format", "a value"}, {"grammar", "a file"}}, help, runLookup};

}  // namespace vrk
