// The one coder: UTF-8 from and to UTF-16 and code points, malformed text refused or marked.
#include <gtest/gtest.h>

#include <random>

#include "text/Utf8.h"

namespace {

// Printed text: every length of UTF-8 sequence, and surrogates that pair with nothing as U+FFFD,
// appended to what the output already holds.
TEST(Utf8, FromUtf16OfEveryKindOfCharacter) {
    struct Case {
        const char* what;
        std::u16string text;
        std::string utf8;
    };
    const Case cases[] = {
        {"ASCII", u"a\t~", "a\t~"},
        {"two bytes", u"\u00e4\u04dd", "\xC3\xA4\xD3\x9D"},
        {"three bytes", u"\u20ac\uffff", "\xE2\x82\xAC\xEF\xBF\xBF"},
        {"a pair: four bytes", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"high surrogate last", std::u16string(u"a") + char16_t(0xD83D), "a\xEF\xBF\xBD"},
        {"high surrogate before a letter", std::u16string(1, char16_t(0xD83D)) + u"b",
         "\xEF\xBF\xBD"
         "b"},
        {"low surrogate alone", std::u16string(1, char16_t(0xDE00)), "\xEF\xBF\xBD"},
        {"empty", u"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::toUtf8(c.text), c.utf8) << c.what;
        std::string out = "before ";
        text::appendUtf8(out, c.text);
        EXPECT_EQ(out, "before " + c.utf8) << c.what;
    }
}

// What is not UTF-8: the strict reader refuses it, the lenient one gives U+FFFD for each byte
// that belongs to no sequence and goes on with the next.
TEST(Utf8, MalformedBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u32string lenient;
    };
    const Case cases[] = {
        {"stray continuation byte", "a\x80z", U"a\uFFFDz"},
        {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut short", "\xE2\x82", U"\uFFFD\uFFFD"},
        {"cut by a letter", "\xD0z", U"\uFFFDz"},
        {"lead byte F8", "\xF8\x88\x80\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(text::toUtf16(c.bytes)) << c.what;
        EXPECT_EQ(text::decode(c.bytes), c.lenient) << c.what;
    }
    EXPECT_EQ(text::encode(std::u32string{0xD800, U'a', 0x110000}),
              "\xEF\xBF\xBD"
              "a\xEF\xBF\xBD");
}

// Every code point there is, through every coder and back.
TEST(Utf8, EveryCodePointRoundTrips) {
    std::u32string all;
    std::u16string all16;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        all.push_back(c);
        if (c < 0x10000) {
            all16.push_back(char16_t(c));
        } else {
            all16.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            all16.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    const std::string utf8 = text::encode(all);
    EXPECT_EQ(text::toUtf8(all16), utf8);
    EXPECT_EQ(text::decode(utf8), all);
    EXPECT_EQ(text::toUtf16(utf8), all16);
}

// The quick path that encodes eight characters at a time gives what encoding one code point at a
// time gives, wherever in a block the characters that stop it (escapes, three-byte characters,
// pairs, lone surrogates) fall.
TEST(Utf8, BlocksAndSingleCharactersAgree) {
    std::array<const char*, 0x80> spelt{};
    spelt['"'] = "\\\"";
    spelt['\\'] = "\\\\";
    spelt['\n'] = "\\n";
    spelt['\t'] = "<tab>";
    const text::Escapes escapes(spelt);
    const char16_t alphabet[] = {u'a',   u'"',   u'\\', u'\n', u'\t', u'ӝ', u'ß',  u'€',
                                 0xD83D, 0xDE00, u'z',  u' ',  u'é',  u'ы', 0xFFFD};
    std::mt19937 random(31);
    for (int round = 0; round < 2000; ++round) {
        std::u16string s(random() % 40, u' ');
        for (char16_t& c : s)
            c = alphabet[random() % std::size(alphabet)];
        std::string expected;
        for (size_t i = 0; i < s.size(); ++i) {
            char32_t c = s[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
                s[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
            if (c < 0x80 && spelt[c])
                expected += spelt[c];
            else
                text::append(expected, c);
        }
        std::string got = "x";
        text::appendEscaped(got, s, escapes);
        ASSERT_EQ(got, "x" + expected) << round;
    }
}

}  // namespace
