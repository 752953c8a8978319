// vrk publish: the dictd edition served by dictd on the loopback interface and read by dict.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "tests/support/TestSupport.h"
#include "tests/tools/VrkPublishSupport.h"
#include "text/Utf8.h"

namespace {

using namespace vrkpublish;
using testsupport::run;
using testsupport::TempDir;

// ---- dictd, served on the loopback interface and asked with dict -------------------------

// A definition asked through the protocol itself: dict quotes a word with a double quote in it
// as "a\"b", which dictd 1.13 does not take apart, so such words are asked in single quotes here.
std::vector<std::string> defineOverSocket(int port, const std::string& db,
                                          const std::string& word) {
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
            while (defs.back().ends_with("\n"))
                defs.back().pop_back();
        } else if (inside) {
            defs.back() += (line.starts_with("..") ? line.substr(1) : line) + "\n";
        }
    }
    return defs;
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
    EXPECT_NE(list.out.find(" udm        udm (удмуртско-русский)\n"), std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find(" rus        udm (русско-удмуртский)\n"), std::string::npos)
        << list.out;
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
        EXPECT_TRUE(text::toUtf16(got.out).has_value()) << "not UTF-8";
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

}  // namespace
