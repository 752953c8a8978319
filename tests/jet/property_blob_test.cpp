// Column properties kept in the catalog's property blobs: parsing, and "Required" on tables.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "jet/catalog/PropertyBlob.h"
#include "jet/create/Creator.h"
#include "jet/format/Bytes.h"
#include "tests/jet/CreateFixtures.h"
#include "tests/support/TestSupport.h"
#include "text/Utf8.h"

namespace {

using namespace jet;
using createfixtures::openReadOnly;
using testsupport::TempDir;
namespace fs = std::filesystem;

bool noRows(std::vector<Value>&) {
    return false;
}

// Pieces of hand-made blobs, little-endian.
void putName(Bytes& b, std::u16string_view s) {
    appendLE16(b, uint16_t(2 * s.size()));
    for (char16_t c : s)
        appendLE16(b, c);
}
void putBlock(Bytes& out, uint16_t type, const Bytes& body) {
    appendLE32(out, uint32_t(6 + body.size()));
    appendLE16(out, type);
    out.insert(out.end(), body.begin(), body.end());
}
Bytes propertyEntry(uint8_t type, uint16_t nameIndex, const Bytes& value) {
    Bytes e;
    appendLE16(e, uint16_t(8 + value.size()));
    e.push_back(0);
    e.push_back(type);
    appendLE16(e, nameIndex);
    appendLE16(e, uint16_t(value.size()));
    e.insert(e.end(), value.begin(), value.end());
    return e;
}
Bytes ownerBody(std::u16string_view owner, const std::vector<Bytes>& entries) {
    Bytes b;
    appendLE32(b, uint32_t(6 + 2 * owner.size()));
    putName(b, owner);
    for (const Bytes& e : entries)
        b.insert(b.end(), e.begin(), e.end());
    return b;
}

// Names: 0 "Required", 1 "Caption", 2 "Size". The object has a Long; column "Word" a
// Boolean, a Text and a Double (kept as bytes).
Bytes sampleBlob() {
    Bytes out = {'M', 'R', '2', 0};
    Bytes pool;
    for (auto n : {u"Required", u"Caption", u"Size"})
        putName(pool, n);
    putBlock(out, 0x80, pool);
    putBlock(out, 0x00, ownerBody(u"", {propertyEntry(0x04, 2, {0x2A, 0, 0, 0})}));
    const Bytes caption = {'W', 0, 'o', 0};
    const Bytes dbl = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    putBlock(out, 0x01,
             ownerBody(u"Word", {propertyEntry(0x01, 0, {0xFF}), propertyEntry(0x0A, 1, caption),
                                 propertyEntry(0x07, 2, dbl)}));
    return out;
}

TEST(PropertyBlob, ParsesOwnersAndTypedValues) {
    const Bytes blob = sampleBlob();
    const PropertySet set = parsePropertyBlob(ByteView(blob.data(), blob.size()));
    ASSERT_EQ(set.owners.size(), 2u);
    ASSERT_NE(set.object(), nullptr);
    EXPECT_EQ(set.object()->find(u"size")->value, Value(int32_t(42)));
    const PropertyOwner* word = set.column(u"WORD");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->kind, PropertyOwner::Kind::Column);
    EXPECT_TRUE(PropertySet::isSet(word, u"required"));
    EXPECT_EQ(word->find(u"Caption")->value, Value(std::u16string(u"Wo")));
    EXPECT_EQ(word->find(u"Size")->value, Value(Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    EXPECT_EQ(word->find(u"Format"), nullptr);
    EXPECT_EQ(set.column(u"Other"), nullptr);
    EXPECT_FALSE(PropertySet::isSet(set.object(), u"Size"));  // a Long, not a Boolean
}

TEST(PropertyBlob, WrittenBlobsReadBack) {
    PropertyBlobWriter w;
    EXPECT_TRUE(w.empty());
    w.add(u"", u"AccessVersion", uint8_t(ColumnType::Text), PropertyBlobWriter::text(u"08.50"));
    w.add(u"Word", u"Required", uint8_t(ColumnType::Boolean), Bytes{1},
          propertyblob::kEngineProperty);
    w.add(u"", u"Build", uint8_t(ColumnType::Long), PropertyBlobWriter::long32(6620));
    w.add(u"Gloss", u"Required", uint8_t(ColumnType::Boolean), Bytes{0});
    const Bytes blob = w.bytes();
    const PropertySet set = parsePropertyBlob(ByteView(blob.data(), blob.size()));
    ASSERT_EQ(set.owners.size(), 3u);
    EXPECT_EQ(set.object()->find(u"AccessVersion")->value, Value(std::u16string(u"08.50")));
    EXPECT_EQ(set.object()->find(u"Build")->value, Value(int32_t(6620)));
    EXPECT_TRUE(PropertySet::isSet(set.column(u"Word"), u"Required"));
    EXPECT_EQ(set.column(u"Word")->find(u"Required")->flags, propertyblob::kEngineProperty);
    EXPECT_FALSE(PropertySet::isSet(set.column(u"Gloss"), u"Required"));
}

TEST(PropertyBlob, RefusesMalformedBlobs) {
    const Bytes good = sampleBlob();
    const size_t pool = 4;                        // the name pool block
    const size_t object = pool + 6 + 3 * 2 + 38;  // the object's block (names: 16+14+8)
    const size_t objectEntry = object + 6 + 6;    // its one entry (owner chunk: 6 bytes)
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;  // written over good[at...]; empty = truncate at `at`
    };
    const Case cases[] = {
        {"empty", 0, {}},
        {"truncated signature", 2, {}},
        {"Jet 3 signature", 0, {'K', 'K', 'D', 0}},
        {"block length below its header", pool, {5, 0, 0, 0}},
        {"block past the end", pool, {0xFF, 0xFF, 0, 0}},
        {"huge block length", pool, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"odd name length", pool + 6, {15, 0}},
        {"name past its pool", pool + 6, {0x40, 0}},
        {"values before names", pool + 4, {0x00, 0}},
        {"owner chunk past the block", object + 6, {0x40, 0, 0, 0}},
        {"owner name past its chunk", object + 10, {8, 0}},
        {"entry shorter than its header", objectEntry, {7, 0}},
        {"entry past the block", objectEntry, {0x40, 0}},
        {"name index out of range", objectEntry + 4, {3, 0}},
        {"value past its entry", objectEntry + 6, {5, 0}},
        {"Long value too short", objectEntry + 6, {2, 0}},
        {"truncated in an entry", objectEntry + 3, {}},
    };
    ASSERT_EQ(good[objectEntry], 12);  // the fixture's layout is what the offsets assume
    for (const Case& c : cases) {
        Bytes b = good;
        if (c.bytes.empty())
            b.resize(c.at);
        else
            std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + long(c.at));
        EXPECT_THROW(parsePropertyBlob(ByteView(b.data(), b.size())), CorruptError) << c.what;
    }
}

TEST(PropertyBlob, RequiredColumnsOfCreatedTables) {
    TempDir dir;
    NewTable t{u"Words", {{u"Word"}, {u"Gloss"}, {u"Note", ColumnType::Memo}}, {}};
    t.columns[0].required = true;
    t.columns[2].required = true;
    createDatabase((dir / "p.mdb").string(), {t, dictionary::newTable()}, {noRows, noRows});

    auto db = openReadOnly(dir / "p.mdb");
    const Table words = db->table(u"words");
    const bool expected[] = {true, false, true};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(words.columns[i].required, expected[i]) << i;
        EXPECT_EQ(db->columnAccess(words, i).required, expected[i]) << i;
    }
    // The dictionary's table keeps no properties: none of its columns is required.
    const Table dict = db->table(dictionary::kTable);
    for (size_t i = 0; i < dict.columns.size(); ++i) {
        EXPECT_FALSE(dict.columns[i].required) << i;
        EXPECT_FALSE(db->columnAccess(dict, i).required) << i;
    }
}

// A broken blob costs the properties, not the table.
TEST(PropertyBlob, BrokenBlobLeavesTableReadable) {
    TempDir dir;
    NewTable t{u"Words", {{u"Word"}}, {}};
    t.columns[0].required = true;
    const fs::path file = dir / "p.mdb";
    createDatabase(file.string(), {t}, {noRows});

    std::string bytes = testsupport::readFile(file);
    const std::string required("R\0e\0q\0u\0i\0r\0e\0d\0", 16);
    const size_t name = bytes.find(required);
    ASSERT_NE(name, std::string::npos);
    const size_t magic = bytes.rfind(std::string("MR2\0", 4), name);
    ASSERT_NE(magic, std::string::npos);
    bytes[magic + 4] = char(0xFF);  // the name pool now runs past the blob
    bytes[magic + 5] = char(0xFF);
    testsupport::writeFile(file, bytes);

    auto db = openReadOnly(file);
    const Table def = db->table(u"Words");
    EXPECT_FALSE(def.columns.at(0).required);
    EXPECT_TRUE(db->readAll(def).empty());
}

TEST(PropertyBlob, RealFilesBlobsParse) {
    REQUIRE_SHARED("jet-samples/files");
    const fs::path files = *testsupport::sharedDir() / "jet-samples/files";
    size_t blobs = 0, columnOwners = 0;
    for (const auto& f : fs::directory_iterator(files)) {
        const std::string name = f.path().filename().string();
        if (name == "jet3V1997.mdb") continue;  // not a Jet 4 file
        SCOPED_TRACE(name);
        auto db = openReadOnly(f.path(), name == "passwordV2000.mdb" ? u"password" : u"");
        const Table catalog = db->table(u"MSysObjects");
        const int nameAt = catalog.columnIndex(u"Name"), propsAt = catalog.columnIndex(u"LvProp");
        ASSERT_GE(propsAt, 0);
        bool sawVersion = false;
        db->scan(catalog, [&](RowId, std::vector<Value>& row) {
            const Bytes* b = std::get_if<Bytes>(&row[size_t(propsAt)]);
            if (!b) return true;
            const std::u16string object = std::get<std::u16string>(row[size_t(nameAt)]);
            try {
                const PropertySet set = parsePropertyBlob(ByteView(b->data(), b->size()));
                ++blobs;
                for (const auto& o : set.owners)
                    columnOwners += o.kind == PropertyOwner::Kind::Column;
                if (name == "emptyV2000.mdb" && object == u"MSysDb") {
                    const PropertyOwner* o = set.object();
                    const PropertyValue* v = o ? o->find(u"AccessVersion") : nullptr;
                    EXPECT_TRUE(v && v->value == Value(std::u16string(u"08.50")));
                    sawVersion = true;
                }
            } catch (const CorruptError& e) {
                ADD_FAILURE() << text::toUtf8(object) << ": " << e.what();
            }
            return true;
        });
        EXPECT_EQ(sawVersion, name == "emptyV2000.mdb");
        // Every user table's definition reads with its properties.
        for (const auto& e : db->userTables())
            EXPECT_NO_THROW(db->table(e.name)) << text::toUtf8(e.name);
    }
    EXPECT_GT(blobs, 20u);
    EXPECT_GT(columnOwners, 0u);
}

// Access marked every column of fixedTextTestV2000's "users" required, none of testV2000's
// "Table1".
TEST(PropertyBlob, RealFilesRequiredColumns) {
    REQUIRE_SHARED("jet-samples/files");
    const fs::path files = *testsupport::sharedDir() / "jet-samples/files";
    const struct {
        const char* file;
        const char16_t* table;
        bool required;
    } cases[] = {{"fixedTextTestV2000.mdb", u"users", true}, {"testV2000.mdb", u"Table1", false}};
    for (const auto& c : cases) {
        auto db = openReadOnly(files / c.file);
        const Table def = db->table(c.table);
        ASSERT_GE(def.columns.size(), 9u) << c.file;
        for (size_t i = 0; i < def.columns.size(); ++i) {
            EXPECT_EQ(def.columns[i].required, c.required) << c.file << " " << i;
            // An index may require a column as well; the property only ever adds.
            if (c.required) {
                EXPECT_TRUE(db->columnAccess(def, i).required) << c.file << " " << i;
            }
        }
    }
}

}  // namespace
