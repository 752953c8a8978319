// Prints the index keys the engine computes, to compare two builds byte for byte when code the
// keys could depend on is reshaped:
//
//   dump_index_keys FILE...   every real index of every table (system tables too): the entries
//                             the rows give, in key order, then those the file holds
//   dump_index_keys --units   the General Legacy key of each UTF-16 code unit alone, both ways
//
// A file that does not open is named with the engine's message and skipped.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/Error.h"
#include "jet/format/CatalogFormat.h"
#include "jet/index/IndexKey.h"
#include "jet/index/IndexTree.h"
#include "tests/jet/RowIndexEntries.h"

using namespace jet;

namespace {

void printEntry(const char* what, const IndexEntry& e) {
    std::printf("  %s %08x ", what, unsigned(e.row.packed()));
    for (uint8_t b : e.key)
        std::printf("%02x", b);
    std::printf("\n");
}

void printName(const std::u16string& name) {
    for (char16_t c : name)
        std::printf(c < 0x80 && c >= 0x20 ? "%c" : "\\u%04x", unsigned(c));
}

void dumpFile(const std::string& path) {
    OpenOptions options;
    options.readOnly = true;
    if (std::filesystem::path(path).filename() == "passwordV2000.mdb")
        options.password = u"password";
    std::unique_ptr<Database> db;
    try {
        db = Database::open(path, options);
    } catch (const Error& e) {
        std::printf("%s: %s\n", path.c_str(), e.what());
        return;
    }
    std::printf("%s\n", std::filesystem::path(path).filename().c_str());
    for (const CatalogEntry& object : db->catalog()) {
        if (object.type != kObjectTypeTable) continue;
        const Table table = db->tableAt(uint32_t(object.id), object.name);
        const TableDef& def = DatabaseInternals::definition(table);
        for (size_t i = 0; i < def.realIndexes.size(); ++i) {
            const RealIndexDef& index = def.realIndexes[i];
            std::printf(" table ");
            printName(def.name);
            std::printf(" index %zu\n", i);
            for (const IndexEntry& e : jettest::rowIndexEntries(*db, table, index))
                printEntry("rows", e);
            for (const IndexEntry& e :
                 readIndexEntries(DatabaseInternals::file(*db), index.rootPage))
                printEntry("file", e);
        }
    }
}

void dumpUnits() {
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        const char16_t unit = char16_t(u);
        std::printf("%04x", unsigned(u));
        for (bool ascending : {true, false}) {
            std::printf(" ");
            for (uint8_t b : encodeGeneralLegacyText(std::u16string_view(&unit, 1), ascending))
                std::printf("%02x", b);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dump_index_keys FILE... | --units\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--units")
            dumpUnits();
        else
            dumpFile(argv[i]);
    }
    return 0;
}
