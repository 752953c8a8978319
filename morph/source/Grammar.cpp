#include "morph/source/Grammar.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "morph/MorphError.h"
#include "morph/source/Outline.h"
#include "text/JsonValue.h"

namespace morph::source {

namespace fs = std::filesystem;

const std::string* Lexeme::field(std::string_view name) const {
    for (const auto& [k, v] : data)
        if (k == name) return &v;
    return nullptr;
}

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) throw Error("cannot read " + path.string());
    return s.str();
}

std::vector<std::string> splitOn(const std::string& s, std::string_view sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at - start));
        if (at == std::string::npos) break;
        start = at + sep.size();
    }
    return parts;
}

void readParadigms(const fs::path& path, Grammar& g) {
    std::string name = path.filename().string();
    std::vector<Item> items = readOutline(readFile(path), name, g.warnings);
    auto warn = [&](int line, const std::string& what) {
        g.warnings.push_back(name + ":" + std::to_string(line) + ": " + what);
    };
    for (Item& item : items) {
        if (item.name != "paradigm") {
            warn(item.line, "'" + item.name + "' is not a paradigm, left out");
            continue;
        }
        Paradigm p;
        p.name = item.value;
        p.line = item.line;
        std::vector<std::string> shared;
        for (const Item& part : item.content) {
            if (part.name == "paradigm") {
                if (part.block) warn(part.line, "a link with its own fields is taken by its name");
                shared.push_back(part.value);
            } else if (part.name == "flex") {
                Flex base;
                base.line = part.line;
                bool grammSeen = false, glossSeen = false;
                for (const Item& f : part.content) {
                    if (f.name == "gramm") {
                        if (grammSeen) warn(f.line, "a second gramm replaces the first");
                        grammSeen = true;
                        base.gramm = f.value;
                    } else if (f.name == "gloss") {
                        if (f.value.empty()) continue;
                        if (glossSeen) warn(f.line, "a second gloss replaces the first");
                        glossSeen = true;
                        base.gloss = f.value;
                    } else if (f.name == "paradigm") {
                        if (f.block)
                            warn(f.line, "a link with its own fields is taken by its name");
                        if (std::find(base.links.begin(), base.links.end(), f.value) ==
                            base.links.end())
                            base.links.push_back(f.value);
                    } else if (f.name.rfind("regex-", 0) == 0) {
                        base.tests.push_back({f.name.substr(6), f.value});
                    } else if (f.name == "lex" || f.name == "redupl" || f.name == "std") {
                        throw Error(name + ":" + std::to_string(f.line) + ": '" + f.name +
                                    "' in a flexion is not supported");
                    }
                    // Any other field is data the analysis does not use.
                }
                // Variants separated by // are flexions of their own with the same fields.
                std::vector<std::string> variants{part.value};
                if (part.value.find('/') != std::string::npos) variants = splitOn(part.value, "//");
                for (const std::string& v : variants) {
                    Flex f = base;
                    f.text = v;
                    p.flexes.push_back(std::move(f));
                }
            } else if (part.name == "position" || part.name == "deriv-link" ||
                       part.name == "conversion-link") {
                throw Error(name + ":" + std::to_string(part.line) + ": '" + part.name +
                            "' in a paradigm is not supported");
            } else {
                warn(part.line, "'" + part.name + "' in a paradigm is not known, left out");
            }
        }
        for (Flex& f : p.flexes)
            for (const std::string& link : shared)
                if (std::find(f.links.begin(), f.links.end(), link) == f.links.end())
                    f.links.push_back(link);
        auto same = std::find_if(g.paradigms.begin(), g.paradigms.end(),
                                 [&](const Paradigm& q) { return q.name == p.name; });
        if (same != g.paradigms.end()) {
            warn(p.line, "paradigm " + p.name + " again: this one replaces the earlier");
            *same = std::move(p);
        } else {
            g.paradigms.push_back(std::move(p));
        }
    }
}

std::vector<Lexeme> lexemesOf(const fs::path& path, std::vector<std::string>& warnings) {
    std::string name = path.filename().string();
    std::vector<Item> items = readOutline(readFile(path), name, warnings);
    std::vector<Lexeme> out;
    for (Item& item : items) {
        auto warn = [&](int line, const std::string& what) {
            warnings.push_back(name + ":" + std::to_string(line) + ": " + what);
        };
        if (item.name != "lexeme") {
            warn(item.line, "'" + item.name + "' is not a lexeme, left out");
            continue;
        }
        Lexeme x;
        x.file = name;
        x.line = item.line;
        bool hasLex = false, hasStem = false;
        for (Item& f : item.content) {
            if (f.name == "lex") {
                hasLex = true;
                x.lex = f.value;
            } else if (f.name == "stem") {
                hasStem = true;
                x.stem = f.value;
            } else if (f.name == "gramm") {
                x.gramm = f.value;
            } else if (f.name == "gloss") {
                x.gloss = f.value;
            } else if (f.name == "paradigm") {
                if (!f.value.empty()) x.paradigms.push_back(f.value);
            } else if (f.name == "std" || f.name == "except" || f.name == "stem-incorp" ||
                       f.name == "gramm-incorp" || f.name == "gloss-incorp" || f.name == "lexref") {
                warn(f.line, "'" + f.name + "' is not supported, left out");
            } else {
                x.data.emplace_back(f.name, f.value);
            }
        }
        if (!hasLex || !hasStem || x.paradigms.empty() || x.lex.empty() || x.stem.empty()) {
            warn(item.line, "a lexeme without lex, stem or paradigm, left out");
            continue;
        }
        out.push_back(std::move(x));
    }
    return out;
}

void readRules(const fs::path& path, Grammar& g) {
    std::string name = path.filename().string();
    std::vector<Item> items = readOutline(readFile(path), name, g.warnings);
    // udm_lexrules_N.txt names the part of speech of the lexemes its rules derive.
    std::string stemName = path.stem().string();
    std::string pos = stemName.substr(
        stemName.rfind('_') == std::string::npos ? stemName.size() : stemName.rfind('_') + 1);
    for (Item& item : items) {
        if (item.name != "lex_rule") {
            g.warnings.push_back(name + ":" + std::to_string(item.line) + ": '" + item.name +
                                 "' is not a lexical rule, left out");
            continue;
        }
        Rule r;
        r.file = name;
        r.line = item.line;
        r.pos = pos;
        for (Item& part : item.content) {
            if (part.name == "search") {
                for (Item& f : part.content) {
                    if (f.name == "lex")
                        r.lemma = f.value;
                    else if (f.name == "stem")
                        r.stem = f.value;
                    else
                        r.conditions.push_back({f.name, f.value});
                }
            } else if (part.name == "add") {
                for (Item& f : part.content)
                    r.add.emplace_back(f.name, f.value);
            } else {
                g.warnings.push_back(name + ":" + std::to_string(part.line) + ": '" + part.name +
                                     "' in a lexical rule is not known, left out");
            }
        }
        if (!r.lemma && !r.stem) {
            g.warnings.push_back(name + ":" + std::to_string(item.line) +
                                 ": a lexical rule without lex or stem, left out");
            continue;
        }
        g.rules.push_back(std::move(r));
    }
}

using text::JsonValue;

Fields stringFields(const JsonValue& v, const std::string& file) {
    if (v.kind != JsonValue::Object) throw Error(file + ": a template is not an object");
    Fields out;
    for (size_t i = 0; i < v.keys.size(); ++i) {
        // The upstream reader keeps only the string fields of a template.
        if (v.items[i].kind == JsonValue::String) out.emplace_back(v.keys[i], v.items[i].text);
    }
    return out;
}

JsonValue readJson(const fs::path& path, const std::string& name) {
    try {
        return text::parseJson(readFile(path));
    } catch (const text::JsonError& e) {
        throw Error(name + ":" + std::to_string(e.line()) + ": not valid JSON: " + e.why());
    }
}

void readBadAnalyses(const fs::path& path, Grammar& g) {
    std::string name = path.filename().string();
    JsonValue doc = readJson(path, name);
    if (doc.kind != JsonValue::Array) throw Error(name + ": not a JSON array of templates");
    for (const JsonValue& v : doc.items) {
        if (v.kind != JsonValue::Object) throw Error(name + ": a template is not an object");
        const JsonValue* remove = nullptr;
        const JsonValue* ifExists = nullptr;
        for (size_t i = 0; i < v.keys.size(); ++i) {
            if (v.keys[i] == "remove") remove = &v.items[i];
            if (v.keys[i] == "if_exists") ifExists = &v.items[i];
        }
        Template t;
        if (remove && ifExists) {
            t.fields = stringFields(*remove, name);
            t.ifExists = stringFields(*ifExists, name);
        } else {
            t.fields = stringFields(v, name);
        }
        g.badAnalyses.push_back(std::move(t));
    }
}

std::vector<fs::path> filesLike(const fs::path& dir, std::string_view part) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string n = e.path().filename().string();
        if (n.find(part) != std::string::npos && e.path().extension() == ".txt")
            out.push_back(e.path());
    }
    if (ec) throw Error("cannot list " + dir.string() + ": " + ec.message());
    std::sort(out.begin(), out.end());
    return out;
}

// What makes two lexeme records the same lexeme.
std::string identity(const Lexeme& x) {
    std::string key = x.lex + '\x1f' + x.stem + '\x1f' + x.gramm + '\x1f' + x.gloss;
    for (const auto& p : x.paradigms)
        key += '\x1e' + p;
    for (const auto& [k, v] : x.data)
        key += '\x1d' + k + '\x1f' + v;
    return key;
}

}  // namespace

std::vector<Lexeme> readLexemes(const fs::path& file, std::vector<std::string>& warnings) {
    return lexemesOf(file, warnings);
}

Grammar readGrammar(const fs::path& dir) {
    Grammar g;
    fs::path paradigms = dir / "paradigms.txt";
    if (!fs::exists(paradigms)) throw Error("no paradigms.txt in " + dir.string());
    readParadigms(paradigms, g);
    g.files.push_back(paradigms.filename().string());

    std::vector<fs::path> lexemeFiles = filesLike(dir, "lexemes");
    if (lexemeFiles.empty()) throw Error("no lexeme file (*lexemes*.txt) in " + dir.string());
    std::set<std::string> seen;
    for (const fs::path& f : lexemeFiles) {
        g.files.push_back(f.filename().string());
        for (Lexeme& x : lexemesOf(f, g.warnings)) {
            // The upstream build keeps one copy of a lexeme written twice.
            if (seen.insert(identity(x)).second) g.lexemes.push_back(std::move(x));
        }
    }
    for (const fs::path& f : filesLike(dir, "lexrules")) {
        g.files.push_back(f.filename().string());
        readRules(f, g);
    }
    fs::path bad = dir / "bad_analyses.txt";
    if (fs::exists(bad)) {
        g.files.push_back(bad.filename().string());
        readBadAnalyses(bad, g);
    }
    return g;
}

}  // namespace morph::source
