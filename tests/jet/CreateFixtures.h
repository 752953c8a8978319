#pragma once

// Deterministic dictionary data for the tests of database creation, and a reader of what they
// made.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/Value.h"
#include "jet/catalog/TableDef.h"
#include "jet/create/Creator.h"
#include "text/Utf8.h"

namespace createfixtures {

struct Entry {
    std::optional<std::u16string> udm, rus, article;
};

// A small linear congruential generator: the same numbers on every platform and compiler.
class Random {
public:
    explicit Random(uint64_t seed)
        : state_(seed * 6364136223846793005ull + 1442695040888963407ull) {}
    uint32_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state_ >> 33);
    }
    size_t below(size_t n) { return n ? next() % n : 0; }

private:
    uint64_t state_;
};

// `n` entries: Udmurt-looking headwords (ӝ ӟ ӥ ӧ ӵ, capitals, repeats), Russian glosses,
// articles of 50 to 2,000 characters with line breaks (CR LF), quotes, tabs and backslashes;
// now and then an empty gloss or article (Null) and an ASCII-only article (compressed).
inline std::vector<Entry> makeDictionary(size_t n, uint64_t seed) {
    static const char16_t* kSyllables[] = {u"ку", u"ӝу", u"ӟе", u"ӥд",  u"кӧ", u"ӵу", u"ыр",
                                           u"ва", u"лы", u"ми", u"ньы", u"шу", u"тӧ", u"пи",
                                           u"гу", u"ӧс", u"зо", u"ӵо",  u"ды", u"бы"};
    static const char16_t* kWords[] = {u"дом",       u"вода",       u"высокий",  u"хорошо",
                                       u"лес",       u"земля",      u"идти",     u"говорить",
                                       u"белый",     u"ночь",       u"солнце",   u"дорога",
                                       u"«кавычки»", u"\"сказал\"", u"путь\tшаг"};
    Random r(seed);
    std::vector<Entry> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        Entry e;
        if (i > 0 && r.below(20) == 0) {
            e.udm = out.back().udm;  // a homonym
        } else {
            std::u16string w;
            const size_t syllables = 1 + r.below(4);
            for (size_t k = 0; k < syllables; ++k)
                w += kSyllables[r.below(20)];
            if (r.below(50) == 0 && w[0] >= u'а' && w[0] <= u'я')
                w[0] = char16_t(w[0] - 0x20);  // capitalised
            if (r.below(30) == 0) {
                w += u'-';
                w += kSyllables[r.below(20)];
            }
            e.udm = w;
        }
        if (r.below(40) != 0) {
            std::u16string g;
            for (size_t k = 0, m = 1 + r.below(4); k < m; ++k) {
                if (k) g += u", ";
                g += kWords[r.below(15)];
            }
            e.rus = g;
        }
        const size_t kind = r.below(40);
        if (kind == 0) {
            // no article
        } else if (kind == 1) {
            std::u16string a = u"see also: ";
            const size_t length = 50 + r.below(1950);
            while (a.size() < length)
                a += u"plain ascii \\ text, ";
            a.resize(length);
            if (a.back() == u'\r') a.back() = u'.';  // a lone CR would end a TSV line
            e.article = a;
        } else {
            std::u16string a = *e.udm + u" сущ.";
            size_t length = 50 + r.below(1951);
            if (r.below(5) == 0) length = 50 + r.below(60);
            for (int sense = 1; a.size() < length; ++sense) {
                a += u"\r\n";
                a += text::toUtf16(std::to_string(sense)).value();
                a += u") ";
                for (size_t k = 0, m = 3 + r.below(8); k < m; ++k) {
                    a += kWords[r.below(15)];
                    a += u' ';
                }
            }
            a.resize(length);
            if (a.back() == u'\r') a.back() = u'.';  // a lone CR would end a TSV line
            e.article = a;
        }
        out.push_back(std::move(e));
    }
    return out;
}

inline std::string escapeTsvField(const std::optional<std::u16string>& v) {
    if (!v) return {};
    std::string s = text::toUtf8(*v), out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            out += "\\n";
            ++i;
        } else if (s[i] == '\t') {
            out += "\\t";
        } else if (s[i] == '\\') {
            out += "\\\\";
        } else {
            out += s[i];
        }
    }
    return out;
}

// The entries as `vrk create` reads them, in the form `vrk export` writes: a line naming the
// columns, then each entry with its Код (numbered from 1), so that an entry of Nulls is a line
// with a field too.
inline std::string toTsv(const std::vector<Entry>& entries) {
    using text::toUtf8;
    std::string out = toUtf8(dictionary::kCode) + "\t" + toUtf8(dictionary::kUdm) + "\t" +
                      toUtf8(dictionary::kRus) + "\t" + toUtf8(dictionary::kMemo) + "\n";
    int code = 0;
    for (const Entry& e : entries)
        out += std::to_string(++code) + "\t" + escapeTsvField(e.udm) + "\t" +
               escapeTsvField(e.rus) + "\t" + escapeTsvField(e.article) + "\n";
    return out;
}

inline jet::Value textOrNull(const std::optional<std::u16string>& v) {
    return v ? jet::Value(*v) : jet::Value(jet::Null{});
}

// The rows the dictionary table holds for these entries (Код numbered from 1).
inline std::vector<std::vector<jet::Value>> dictionaryRows(const std::vector<Entry>& entries) {
    std::vector<std::vector<jet::Value>> rows;
    int32_t id = 0;
    for (const Entry& e : entries)
        rows.push_back({++id, textOrNull(e.udm), textOrNull(e.rus), textOrNull(e.article)});
    return rows;
}

// A row source over prepared rows (copied out one by one, as a streaming source would).
inline jet::RowSource rowsOf(const std::vector<std::vector<jet::Value>>& rows) {
    auto next = std::make_shared<size_t>(0);
    return [&rows, next](std::vector<jet::Value>& row) {
        if (*next >= rows.size()) return false;
        row = rows[(*next)++];
        return true;
    };
}

// The dictionary's rows as the loader gets them: Код left Null for the AutoNumber.
inline jet::RowSource dictionarySource(const std::vector<Entry>& entries) {
    auto next = std::make_shared<size_t>(0);
    return [&entries, next](std::vector<jet::Value>& row) {
        if (*next >= entries.size()) return false;
        const Entry& e = entries[(*next)++];
        row = {jet::Null{}, textOrNull(e.udm), textOrNull(e.rus), textOrNull(e.article)};
        return true;
    };
}

// The definition of the dictionary table as the creator writes it, for a file made from three
// entries.
inline void expectDictionaryDefinition(const jet::TableDef& t) {
    using jet::ColumnType;
    EXPECT_EQ(t.tableType, 0x4E);
    EXPECT_EQ(t.rowCount, 3u);
    EXPECT_EQ(t.lastAutoNumber, 3u);
    ASSERT_EQ(t.columns.size(), 4u);
    struct Want {
        const char16_t* name;
        ColumnType type;
        uint16_t length;
        uint8_t flags;
        uint8_t extraFlags;
    };
    const Want want[] = {{dictionary::kCode, ColumnType::Long, 4, 0x07, 0x00},
                         {dictionary::kUdm, ColumnType::Text, 510, 0x02, 0x01},
                         {dictionary::kRus, ColumnType::Text, 510, 0x02, 0x01},
                         {dictionary::kMemo, ColumnType::Memo, 0, 0x02, 0x01}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.columns[i].name, want[i].name);
        EXPECT_EQ(t.columns[i].type, want[i].type);
        EXPECT_EQ(t.columns[i].number, i);
        EXPECT_EQ(t.columns[i].length, want[i].length);
        EXPECT_EQ(t.columns[i].flags, want[i].flags);
        EXPECT_EQ(t.columns[i].extraFlags, want[i].extraFlags);
    }
    EXPECT_EQ(t.columns[1].sortOrder, 0x0409);
    EXPECT_EQ(t.columns[1].sortVersion, 0);
    EXPECT_NE(t.columns[3].lvOwnedMap, 0u);
    ASSERT_EQ(t.realIndexes.size(), 2u);
    EXPECT_EQ(t.realIndexes[0].flags, 0x89);
    EXPECT_EQ(t.realIndexes[0].columns.at(0).columnNumber, 0);
    EXPECT_EQ(t.realIndexes[1].flags, 0x80);
    EXPECT_EQ(t.realIndexes[1].columns.at(0).columnNumber, 1);
    ASSERT_EQ(t.logicalIndexes.size(), 2u);
    EXPECT_EQ(t.logicalIndexes[0].name, u"PrimaryKey");
    EXPECT_EQ(t.logicalIndexes[0].type, jet::kIndexTypePrimaryKey);
    EXPECT_EQ(t.logicalIndexes[0].realIndex, 0u);
    EXPECT_EQ(t.logicalIndexes[1].name, dictionary::kUdm);
    EXPECT_EQ(t.logicalIndexes[1].type, jet::kIndexTypeNormal);
    EXPECT_EQ(t.logicalIndexes[1].realIndex, 1u);
}

// Opens a file read-only, with its database password if it has one.
inline std::unique_ptr<jet::Database> openReadOnly(const std::filesystem::path& p,
                                                   std::u16string password = {}) {
    jet::OpenOptions o;
    o.readOnly = true;
    o.password = std::move(password);
    return jet::Database::open(p.string(), o);
}

}  // namespace createfixtures
