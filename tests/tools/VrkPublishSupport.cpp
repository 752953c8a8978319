#include "tests/tools/VrkPublishSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "text/Utf8.h"

namespace vrkpublish {

using testsupport::run;
using testsupport::TempDir;

namespace {

std::string longArticle() {
    // 100,000 characters: Udmurt and Russian text in lines of 200.
    const std::u16string unit = u"ӝӟӥӧӵ кузь — длинный; ";
    std::u16string text;
    while (text.size() < 100000) {
        if (text.size() % 201 == 200)
            text += u'\n';
        else
            text += unit[text.size() % unit.size()];
    }
    text.resize(100000);
    // DSL readers take the blanks that start a line for indentation.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == u' ' && (i == 0 || text[i - 1] == u'\n')) text[i] = u'ӧ';
    return text::toUtf8(text);
}

std::string tsvField(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

const char kSummary[] =
    "Published 10 entries and 13 Russian words to '%s'; left out: 1 without a headword, 1 "
    "without an article.\n";

}  // namespace

const std::vector<Row>& rows() {
    static const std::vector<Row> r = {
        {"ӝуж", "высокий, большой", "ӝуж прил.\n1) высокий\n2) большой"},
        {"ӟеч", "хороший; добрый", "ӟеч прил. хороший, добрый"},
        {"ӥыр", "голова", "ӥыр сущ. голова"},
        {"ӟеч", "хорошо", "ӟеч нар. хорошо\n\nзнаки: ~ [b] {x} @ \\ # ^ (y); <z>"},
        {"кӧн", "сколько", "кӧн нар. сколько"},
        {"ӵуж", "жёлтый, хороший", "ӵуж прил. жёлтый"},
        {"кыл'ёс", "слова", "апостроф: 'кыл' и кыл'ёс"},
        {"\"Ӵукна\"", "\"Утро\" (газета)", "кавычки \"Ӵукна\" «Ӵукна»"},
        {"Ӟечбур", "здравствуй", "Ӟечбур! С большой буквы"},
        {"кузь", "длинный", longArticle()},
        {"", "без слова", "статья без заголовка"},
        {"тыр", "полный", ""},
    };
    return r;
}

std::vector<std::string> articlesOf(const std::string& udm) {
    std::vector<std::string> out;
    for (const auto& r : rows())
        if (r.udm == udm && !r.article.empty()) out.push_back(r.article);
    return out;
}

std::vector<std::string> russianWords(std::string rus) {
    std::replace(rus.begin(), rus.end(), ';', ',');
    std::stringstream parts(rus + ",");
    std::vector<std::string> out;
    for (std::string part; std::getline(parts, part, ',');) {
        size_t b = part.find_first_not_of(' '), e = part.find_last_not_of(' ');
        if (b != std::string::npos) out.push_back(part.substr(b, e - b + 1));
    }
    return out;
}

std::vector<std::string> entriesOf(const std::string& russian) {
    std::vector<std::string> out;
    for (const auto& r : rows()) {
        if (r.udm.empty() || r.article.empty()) continue;
        auto words = russianWords(r.rus);
        if (std::find(words.begin(), words.end(), russian) != words.end())
            out.push_back(r.udm + "\n" + r.article);
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, const std::string& glue) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? glue : "") + parts[i];
    return out;
}

fs::path makeDictionary(const TempDir& dir, const std::vector<Row>& entries,
                        const std::string& name) {
    std::string tsv;
    for (const auto& r : entries)
        tsv += tsvField(r.udm) + "\t" + tsvField(r.rus) + "\t" + tsvField(r.article) + "\n";
    testsupport::writeFile(dir / "in.tsv", tsv);
    fs::path file = dir / name;
    auto r = run({vrk(), "create", file.string(), "--from", (dir / "in.tsv").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return file;
}

testsupport::RunResult publish(const fs::path& file, const std::string& format, const fs::path& out,
                               std::vector<std::string> more) {
    std::vector<std::string> argv = {vrk(),  "publish", file.string(), "--format",
                                     format, "--out",   out.string()};
    argv.insert(argv.end(), more.begin(), more.end());
    return run(argv);
}

std::string summaryFor(const fs::path& out) {
    char text[512];
    std::snprintf(text, sizeof text, kSummary, out.c_str());
    return text;
}

const std::vector<Lookup> kLookups = {
    {"ӝуж", false},
    {"ӟеч", false},
    {"ӥыр", false},
    {"кӧн", false},
    {"ӵуж", false},
    {"кыл'ёс", false},
    {"\"Ӵукна\"", false},
    {"Ӟечбур", false},
    {"кузь", false},
    {"хорошо", true},
    {"хороший", true},
    {"большой", true},
    {"\"Утро\" (газета)", true},
};

std::map<std::string, std::string> folderBytes(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = testsupport::readFile(e.path());
    return files;
}

int freePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

std::vector<std::string> dictDefinitions(const std::string& out) {
    std::vector<std::string> defs;
    std::stringstream in(out);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.starts_with("From ")) {
            defs.emplace_back();
            inside = false;
            std::getline(in, line);  // the blank line after the heading
            inside = true;
            continue;
        }
        if (!inside) continue;
        std::string text = line.starts_with("  ") ? line.substr(2) : line;
        defs.back() += (defs.back().empty() ? "" : "\n") + text;
    }
    for (auto& d : defs)
        while (d.ends_with("\n"))
            d.pop_back();
    return defs;
}

DictdServer::DictdServer(const TempDir& dir, const fs::path& folder,
                         const std::vector<std::pair<std::string, std::string>>& databases)
    : port_(std::to_string(freePort())) {
    std::string conf = "global {\n  listen_to 127.0.0.1\n  port " + port_ + "\n  pid_file " +
                       (dir / "dictd.pid").string() + "\n}\naccess { allow 127.0.0.1 }\n";
    for (const auto& [name, stem] : databases)
        conf += "database " + name + " { data " + (folder / (stem + ".dict.dz")).string() +
                " index " + (folder / (stem + ".index")).string() + " }\n";
    testsupport::writeFile(dir / "dictd.conf", conf);
    auto started = run({"sh", "-c",
                        "/usr/sbin/dictd -c '" + (dir / "dictd.conf").string() +
                            "' --locale C.UTF-8 -d nodetach </dev/null >/dev/null 2>&1 & echo $!"});
    pid_ = std::stoi(started.out);
    for (int i = 0; i < 100; ++i) {
        list_ = dict({"-D"});
        if (list_.exitCode == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

DictdServer::~DictdServer() {
    kill(pid_, SIGTERM);
}

testsupport::RunResult DictdServer::dict(std::vector<std::string> args) const {
    args.insert(args.begin(), {"dict", "-h", "127.0.0.1", "-p", port_});
    return run(args);
}

bool haveDictd() {
    return fs::exists("/usr/sbin/dictd") && testsupport::haveProgram("dict");
}

DslDictionary parseDsl(const std::string& bytes, std::vector<std::u16string> tags) {
    DslDictionary d;
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE' || bytes.size() % 2)
        throw std::runtime_error("no UTF-16LE byte order mark");
    std::u16string text;
    for (size_t i = 2; i < bytes.size(); i += 2)
        text += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    auto unescape = [&](std::u16string_view s) {
        std::u16string out;
        for (size_t i = 0; i < s.size(); ++i) {
            bool tag = false;
            for (const auto& t : tags)
                if (s.substr(i).starts_with(t)) {
                    i += t.size() - 1;
                    tag = true;
                }
            if (tag) continue;
            if (s[i] == u'\\') {
                if (i + 1 == s.size()) throw std::runtime_error("a backslash ends a line");
                out += s[++i];
            } else if (std::u16string_view(u"[]{}~@#^()<>").find(s[i]) !=
                       std::u16string_view::npos) {
                throw std::runtime_error("unescaped '" + text::toUtf8(std::u16string(1, s[i])) +
                                         "'");
            } else {
                out += s[i];
            }
        }
        return out;
    };
    size_t at = 0;
    bool bodySeen = false;
    while (at < text.size()) {
        size_t end = text.find(u"\r\n", at);
        if (end == std::u16string::npos) throw std::runtime_error("a line without CR LF");
        std::u16string_view line = std::u16string_view(text).substr(at, end - at);
        at = end + 2;
        if (line.empty()) continue;
        if (line[0] == u'#') {
            auto space = line.find(u' ');
            if (space == line.npos || line.size() < space + 3 || line[space + 1] != u'"' ||
                line.back() != u'"')
                throw std::runtime_error("a bad header line");
            if (!d.cards.empty()) throw std::runtime_error("a header after the first card");
            d.headers[std::u16string(line.substr(0, space))] =
                std::u16string(line.substr(space + 2, line.size() - space - 3));
        } else if (line[0] == u'\t' || line[0] == u' ') {
            if (d.cards.empty()) throw std::runtime_error("a body line before any headword");
            size_t b = line.find_first_not_of(u"\t ");
            d.cards.back().lines.push_back(unescape(b == line.npos ? u"" : line.substr(b)));
            bodySeen = true;
        } else {
            if (d.cards.empty() || bodySeen) d.cards.emplace_back();
            bodySeen = false;
            d.cards.back().headwords.push_back(unescape(line));
        }
    }
    return d;
}

}  // namespace vrkpublish
