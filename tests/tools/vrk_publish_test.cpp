// vrk publish: the dictionary read back by the programs that use each format (sdcv, dictd with
// dict), a DSL parser written here, and the command's refusals.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/create/Creator.h"
#include "jet/text/Unicode.h"
#include "tests/support/JsonReader.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::run;
using testsupport::TempDir;

std::string vrk() {
    return testsupport::vrkPath().string();
}

struct Row {
    std::string udm, rus, article;  // article with \n line breaks; empty = Null
};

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
    return jet::toUtf8(text);
}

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

// The articles of one headword, in table order.
std::vector<std::string> articlesOf(const std::string& udm) {
    std::vector<std::string> out;
    for (const auto& r : rows())
        if (r.udm == udm && !r.article.empty()) out.push_back(r.article);
    return out;
}

// The Russian words of an entry: split at commas and semicolons, trimmed.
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

// The entries whose Russian words hold the word, as "headword\narticle".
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

fs::path makeDictionary(const TempDir& dir, const std::vector<Row>& entries, const std::string& name = "udm.vrk") {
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
                               std::vector<std::string> more = {}) {
    std::vector<std::string> argv = {vrk(), "publish", file.string(), "--format", format, "--out",
                                     out.string()};
    argv.insert(argv.end(), more.begin(), more.end());
    return run(argv);
}

const char kSummary[] =
    "Published 10 entries and 13 Russian words to '%s'; left out: 1 without a headword, 1 "
    "without an article.\n";

std::string summaryFor(const fs::path& out) {
    char text[512];
    std::snprintf(text, sizeof text, kSummary, out.c_str());
    return text;
}

// The headwords and Russian words the tests look up, with what each must show.
struct Lookup {
    std::string word;
    bool russian;
};
const std::vector<Lookup> kLookups = {
    {"ӝуж", false},     {"ӟеч", false},     {"ӥыр", false},   {"кӧн", false},
    {"ӵуж", false},     {"кыл'ёс", false},  {"\"Ӵукна\"", false}, {"Ӟечбур", false},
    {"кузь", false},    {"хорошо", true},   {"хороший", true}, {"большой", true},
    {"\"Утро\" (газета)", true},
};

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
    EXPECT_NE(ifo.find("\nidxfilesize=" + std::to_string(fs::file_size(dir / "sd/udm-udm-rus.idx")) + "\n"),
              std::string::npos);
    EXPECT_NE(ifo.find("\nsametypesequence=m\n"), std::string::npos);
    EXPECT_NE(ifo.find("\nbookname=udm (удмуртско-русский)\n"), std::string::npos);

    for (const auto& l : kLookups) {
        SCOPED_TRACE(l.word);
        std::string want = l.russian ? join(entriesOf(l.word), "\n\n") : join(articlesOf(l.word), "\n\n");
        ASSERT_FALSE(want.empty());
        auto got = sdcvArticle(home, dir / "sd", l.russian ? "udm (русско-удмуртский)" : "udm (удмуртско-русский)",
                               l.word);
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
        std::string article = "статья " + std::to_string(i) + " " + std::string(size_t(500 + i * 7 % 300), 'x');
        entries.push_back({words[size_t(i) % words.size()] + (i < int(words.size()) ? "" : std::to_string(i)),
                           "", article});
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

// ---- dictd, served on the loopback interface and asked with dict -------------------------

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

// The definitions that `dict` prints, each as its lines without dict's indentation.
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
        while (d.ends_with("\n")) d.pop_back();
    return defs;
}

// The same through the protocol itself: dict quotes a word with a double quote in it as "a\"b",
// which dictd 1.13 does not take apart, so such words are asked in single quotes here.
std::vector<std::string> defineOverSocket(int port, const std::string& db, const std::string& word) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return {"cannot connect"};
    }
    const char quote = word.find('"') == std::string::npos ? '"' : '\'';
    const std::string request = "DEFINE " + db + " " + quote + word + quote + "\r\nQUIT\r\n";
    (void)!write(s, request.data(), request.size());
    std::string reply;
    char buf[65536];
    for (ssize_t n; (n = read(s, buf, sizeof buf)) > 0;)
        reply.append(buf, size_t(n));
    close(s);
    std::vector<std::string> defs;
    std::stringstream in(reply);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with("\r")) line.pop_back();
        if (!inside && line.starts_with("151 ")) {
            defs.emplace_back();
            inside = true;
        } else if (inside && line == ".") {
            inside = false;
            while (defs.back().ends_with("\n")) defs.back().pop_back();
        } else if (inside) {
            defs.back() += (line.starts_with("..") ? line.substr(1) : line) + "\n";
        }
    }
    return defs;
}

// dictd on the loopback interface, serving databases of a published folder until the end of
// the scope. `databases`: each one's name and the file stem in `folder`.
class DictdServer {
public:
    DictdServer(const TempDir& dir, const fs::path& folder,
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
    ~DictdServer() { kill(pid_, SIGTERM); }

    int port() const { return std::stoi(port_); }
    // The answer to `dict -D` once the server took it.
    const testsupport::RunResult& list() const { return list_; }
    testsupport::RunResult dict(std::vector<std::string> args) const {
        args.insert(args.begin(), {"dict", "-h", "127.0.0.1", "-p", port_});
        return run(args);
    }

private:
    std::string port_;
    pid_t pid_ = 0;
    testsupport::RunResult list_;
};

bool haveDictd() {
    return fs::exists("/usr/sbin/dictd") && testsupport::haveProgram("dict");
}

TEST(VrkPublish, DictdServesTheArticlesToDict) {
    if (!haveDictd()) GTEST_SKIP() << "dictd or dict is not installed";
    TempDir dir;
    // dictd started as root serves as an unprivileged user, which must read the files.
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
    fs::path file = makeDictionary(dir, rows());
    auto r = publish(file, "dictd", dir / "dd");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, summaryFor(dir / "dd"));

    const DictdServer server(dir, dir / "dd", {{"udm", "udm-udm-rus"}, {"rus", "udm-rus-udm"}});
    const auto& list = server.list();
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find(" udm        udm (удмуртско-русский)\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(" rus        udm (русско-удмуртский)\n"), std::string::npos) << list.out;
    const int port = server.port();

    for (const auto& l : kLookups) {
        SCOPED_TRACE(l.word);
        std::vector<std::string> want;
        if (l.russian)
            want = entriesOf(l.word);
        else
            for (const auto& a : articlesOf(l.word))
                want.push_back(l.word + "\n" + a);
        const char* db = l.russian ? "rus" : "udm";
        EXPECT_EQ(defineOverSocket(port, db, l.word), want);
        if (l.word.find('"') != std::string::npos) continue;
        auto got = server.dict({"-d", db, l.word});
        ASSERT_EQ(got.exitCode, 0) << got.err;
        EXPECT_EQ(dictDefinitions(got.out), want);
    }
    // Upper case finds the entry too, as dictd folds case.
    auto upper = server.dict({"-d", "udm", "ӜУЖ"});
    EXPECT_EQ(dictDefinitions(upper.out), std::vector<std::string>{"ӝуж\n" + articlesOf("ӝуж")[0]});
    auto none = server.dict({"-d", "udm", "тыр"});
    EXPECT_NE(none.exitCode, 0);
}

std::vector<std::string> words(const std::string& text) {
    std::stringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// A protocol line holds 1024 bytes; dict prints a longer one byte by byte, which breaks UTF-8.
// Articles of one long line reach dict whole: a line of words, broken between them, and one
// without blanks, broken between characters (the 'a' puts the limit inside a letter).
TEST(VrkPublish, DictdBreaksLongLinesForDict) {
    if (!haveDictd()) GTEST_SKIP() << "dictd or dict is not installed";
    std::string sentence, solid;
    while (sentence.size() < 6000)
        sentence += "Удмурт кыл — ";
    sentence.pop_back();
    for (solid = "a"; solid.size() < 2600;)
        solid += "ӧ";
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
    fs::path file = makeDictionary(dir, {{"кыл", "язык", sentence}, {"ӧӧ", "сплошь", solid}});
    ASSERT_EQ(publish(file, "dictd", dir / "dd", {"--direction", "udm-rus"}).exitCode, 0);
    const DictdServer server(dir, dir / "dd", {{"udm", "udm-udm-rus"}});
    ASSERT_EQ(server.list().exitCode, 0) << server.list().err;

    for (const auto& [word, article] : {std::pair{"кыл", sentence}, {"ӧӧ", solid}}) {
        SCOPED_TRACE(word);
        auto got = server.dict({"-d", "udm", word});
        ASSERT_EQ(got.exitCode, 0) << got.err;
        EXPECT_TRUE(jet::toUtf16(got.out).has_value()) << "not UTF-8";
        const auto defs = dictDefinitions(got.out);
        ASSERT_EQ(defs.size(), 1u);
        ASSERT_TRUE(defs[0].starts_with(std::string(word) + "\n"));
        const std::string text = defs[0].substr(std::strlen(word) + 1);
        std::string joined;
        std::stringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 1000u);
            joined += line;
        }
        // The words, whole and in order; a line without blanks is broken only.
        if (article == solid) {
            EXPECT_TRUE(joined == solid) << joined.size() << " bytes of " << solid.size();
        } else {
            const auto got = words(text), want = words(article);
            EXPECT_TRUE(got == want) << got.size() << " words of " << want.size();
        }
    }
}

// ---- DSL, read by a parser of the format -------------------------------------------------

struct DslCard {
    std::vector<std::u16string> headwords;
    std::vector<std::u16string> lines;
};
struct DslDictionary {
    std::map<std::u16string, std::u16string> headers;
    std::vector<DslCard> cards;
};

// Reads DSL text strictly: a BOM and UTF-16LE, "#KEY "value"" headers, cards of headword lines
// at the margin and indented body lines. A special character without its backslash is an error,
// except the [b] and [/b] tags given in `tags`.
DslDictionary parseDsl(const std::string& bytes, std::vector<std::u16string> tags = {}) {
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
            } else if (std::u16string_view(u"[]{}~@#^()<>").find(s[i]) != std::u16string_view::npos) {
                throw std::runtime_error("unescaped '" + jet::toUtf8(std::u16string(1, s[i])) + "'");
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
            if (space == line.npos || line.size() < space + 3 || line[space + 1] != u'"' || line.back() != u'"')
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

std::vector<std::u16string> lines(const std::string& utf8) {
    std::vector<std::u16string> out;
    std::u16string s = *jet::toUtf16(utf8);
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
            want.push_back({{*jet::toUtf16(row.udm)}, lines(row.article)});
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
            if (std::find(c.headwords.begin(), c.headwords.end(), *jet::toUtf16(word)) != c.headwords.end()) {
                std::string body;
                for (size_t k = 0; k < c.lines.size(); ++k) {
                    if (k) body += '\n';
                    body += jet::toUtf8(c.lines[k]);
                }
                found.push_back(body);
            }
        EXPECT_EQ(found, entriesOf(word)) << word;
    }
}

// ---- the same input, the same bytes; refusals leave nothing behind ---------------------------

std::map<std::string, std::string> folderBytes(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = testsupport::readFile(e.path());
    return files;
}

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
        EXPECT_EQ(one.size(), format == std::string("dsl") ? 2u : 6u - (format == std::string("dictd") ? 2u : 0u));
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
    const std::string table = jet::toUtf8(dictionary::kTable);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::string out = (dir / "out").string();
    const std::vector<Case> cases = {
        {{(dir / "missing.vrk").string(), "--format", "stardict", "--out", out}, 1, "Could not find file"},
        {{(dir / "garbage.vrk").string(), "--format", "dsl", "--out", out}, 1, "Unrecognized database format"},
        {{(dir / "cut.vrk").string(), "--format", "stardict", "--out", out}, 1, "vrk: "},
        {{(dir / "other.vrk").string(), "--format", "dictd", "--out", out}, 1,
         "has no dictionary table \"" + table + "\""},
        {{(dir / "partial.vrk").string(), "--format", "dsl", "--out", out}, 1,
         "vrk: the table \"" + table + "\" of '" + (dir / "partial.vrk").string() +
             "' has no column " + jet::toUtf8(dictionary::kMemo) + "\n"},
        {{good.string(), "--out", out}, 2, "publish needs FILE, --format and --out"},
        {{good.string(), "--format", "epub", "--out", out}, 2, "unknown format 'epub'"},
        {{good.string(), "--format", "dsl", "--out", out, "--direction", "udm"}, 2, "unknown direction 'udm'"},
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
    EXPECT_EQ(left, (std::vector<std::string>{"cut.vrk", "garbage.vrk", "in.tsv", "other.vrk", "partial.vrk",
                                        "udm.vrk"}));

    // An existing folder is kept without --force and replaced whole with it.
    fs::create_directory(dir / "out");
    testsupport::writeFile(dir / "out/mine.txt", "keep");
    auto refused = publish(good, "dsl", dir / "out");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("exists (use --force to replace it)"), std::string::npos) << refused.err;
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
        {vrk(), "export", file.string(), jet::toUtf8(dictionary::kTable), "--format", "tsv"},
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
    for (const auto& [book, words] : {std::pair{std::string("lex (удмуртско-русский)"), &headwords},
                                      std::pair{std::string("lex (русско-удмуртский)"), &russian}}) {
        std::string input;
        size_t asked = 0;
        for (const auto& w : *words) {
            // sdcv takes * and ? as wildcards and a leading / or | as other kinds of search.
            if (w.find_first_of("*?") != std::string::npos || w.starts_with("/") || w.starts_with("|"))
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
        for (size_t at = 0; (at = out.out.find("Nothing similar to", at)) != std::string::npos; ++at)
            ++missing;
        EXPECT_EQ(found, asked) << book;
        EXPECT_GT(asked, words->size() - 100);
        EXPECT_EQ(missing, 0u) << book;
    }
}

// ---- alternative headwords: the grammar's forms and the spellings without diacritics ---------

const std::string kGrammar = TOLVARIN_MORPH_FILE;

const std::vector<Row>& formRows() {
    static const std::vector<Row> r = {
        {"гурт", "деревня", "гурт сущ.\nдеревня"},
        {"ӟеч", "хороший", "ӟеч прил.\nхороший"},
        {"ӟеч", "хорошо", "ӟеч нареч.\nхорошо"},
        {"мыныны", "идти", "мыныны гл.\nидти"},
        // An article that names no part of speech takes the forms of every lexeme of its lemma.
        {"кызьпу", "берёза", "кызьпу\nберёза"},
        // A headword that is, but for case, a form of another entry (гуртъёс of гурт).
        {"Гуртъёс", "Гуртъёс", "Гуртъёс сущ.\nГуртъёс (село)"},
    };
    return r;
}

// A word as a text has it, and the headwords whose entries it must find, in table order.
const std::vector<std::pair<std::string, std::vector<std::string>>> kForms = {
    {"гуртъёсазы", {"гурт"}}, {"гуртын", {"гурт"}},     {"зеч", {"ӟеч", "ӟеч"}},
    {"мынӥз", {"мыныны"}},     {"мыниз", {"мыныны"}},    {"кызьпуос", {"кызьпу"}},
    {"ӟеч", {"ӟеч", "ӟеч"}},  {"гуртъёсазыыы", {}},
};

std::vector<std::string> formArticles(const std::vector<std::string>& headwords) {
    std::vector<std::string> out;
    for (const auto& r : formRows())
        if (std::find(headwords.begin(), headwords.end(), r.udm) != headwords.end() &&
            std::find(out.begin(), out.end(), r.article) == out.end())
            out.push_back(r.article);
    return out;
}

TEST(VrkPublish, FormsFindTheEntryInEveryFormat) {
    TempDir dir, home;
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
    fs::path file = makeDictionary(dir, formRows());
    for (const char* format : {"stardict", "dsl", "dictd"}) {
        auto r = publish(file, format, dir / format, {"--grammar", kGrammar});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(" other forms and "), std::string::npos) << r.out;
        // The Russian-Udmurt direction is as without the grammar.
        ASSERT_EQ(publish(file, format, dir / (std::string(format) + "-plain")).exitCode, 0);
        auto with = folderBytes(dir / format), without = folderBytes(dir / (std::string(format) + "-plain"));
        for (const auto& [name, bytes] : without) {
            if (name.find("rus-udm") != std::string::npos) {
                EXPECT_TRUE(with[name] == bytes) << name;
            }
        }
    }

    // The same file gives the same bytes with the grammar too (before sdcv leaves its caches).
    for (const char* format : {"stardict", "dsl", "dictd"}) {
        ASSERT_EQ(publish(file, format, dir / "again", {"--grammar", kGrammar}).exitCode, 0);
        EXPECT_TRUE(folderBytes(dir / format) == folderBytes(dir / "again")) << format;
        fs::remove_all(dir / "again");
    }

    // StarDict: sdcv finds the article by a form through the .syn file, which the .ifo counts.
    if (testsupport::haveProgram("sdcv")) {
        const std::string syn = testsupport::readFile(dir / "stardict/udm-udm-rus.syn");
        size_t records = 0;
        for (size_t at = 0; at < syn.size(); at = syn.find('\0', at) + 5)
            ++records;
        EXPECT_NE(testsupport::readFile(dir / "stardict/udm-udm-rus.ifo")
                      .find("\nsynwordcount=" + std::to_string(records) + "\n"),
                  std::string::npos);
        for (const auto& [word, headwords] : kForms) {
            SCOPED_TRACE(word);
            auto got = run({"env", "HOME=" + home.path().string(), "sdcv", "-n", "-e", "-j",
                            "--data-dir", (dir / "stardict").string(), "-u",
                            "udm (удмуртско-русский)", word});
            testsupport::Json answer = testsupport::parseJson(got.out);
            std::vector<std::string> found;
            for (const auto& a : answer.items) {
                std::string d = a["definition"].text;
                found.push_back(d.substr(d.find_first_not_of('\n')));
            }
            std::vector<std::string> want;
            if (!headwords.empty()) want.push_back(join(formArticles(headwords), "\n\n"));
            EXPECT_EQ(found, want);
        }
        // The .syn leaves out a word that is a headword but for case: sdcv would answer it by
        // the .syn alone, and the headword's own article would be lost.
        auto own = run({"env", "HOME=" + home.path().string(), "sdcv", "-n", "-e", "-j",
                        "--data-dir", (dir / "stardict").string(), "-u",
                        "udm (удмуртско-русский)", "Гуртъёс"});
        EXPECT_NE(own.out.find("\"definition\":\"\\nГуртъёс сущ."), std::string::npos) << own.out;
    }

    // DSL: the form is a headword line of the entry's card.
    DslDictionary dsl = parseDsl(testsupport::readFile(dir / "dsl/udm-udm-rus.dsl"));
    for (const auto& [word, headwords] : kForms) {
        SCOPED_TRACE(word);
        std::vector<std::string> found;
        for (const auto& c : dsl.cards)
            if (std::find(c.headwords.begin(), c.headwords.end(), *jet::toUtf16(word)) != c.headwords.end()) {
                std::string body;
                for (size_t k = 0; k < c.lines.size(); ++k)
                    body += (k ? "\n" : "") + jet::toUtf8(c.lines[k]);
                found.push_back(body);
            }
        EXPECT_EQ(found, formArticles(headwords));
    }

    // dictd: dict finds the definition by the form.
    if (haveDictd()) {
        const DictdServer server(dir, dir / "dictd", {{"udm", "udm-udm-rus"}});
        ASSERT_EQ(server.list().exitCode, 0) << server.list().err;
        for (const auto& [word, headwords] : kForms) {
            SCOPED_TRACE(word);
            std::vector<std::string> want;
            for (const auto& r : formRows())
                if (std::find(headwords.begin(), headwords.end(), r.udm) != headwords.end())
                    want.push_back(r.udm + "\n" + r.article);
            auto got = server.dict({"-d", "udm", word});
            EXPECT_EQ(dictDefinitions(got.out), want);
        }
    }

    // A grammar that cannot be read leaves no output.
    testsupport::writeFile(dir / "cut.morph", testsupport::readFile(kGrammar).substr(0, 1000));
    auto bad = publish(file, "stardict", dir / "bad", {"--grammar", (dir / "cut.morph").string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("cannot read the grammar"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir / "bad"));
}

}  // namespace
