#pragma once

// The private state of Database, for the files that implement it (reading and writing).

#include <memory>
#include <string>

#include "jet/Database.h"
#include "jet/Error.h"
#include "jet/Header.h"
#include "jet/PageFile.h"
#include "jet/TableDef.h"

namespace jet {

struct Database::Impl {
    std::string path;  // absolute
    std::unique_ptr<PageFile> file;
    Header header;
    TableDef catalogDef;  // MSysObjects

    // Corruption found by the decoders, as the user sees it: the message names the file.
    [[noreturn]] void damaged(const CorruptError& e) const {
        throw Error("The database file '" + path + "' is damaged: " + e.what());
    }

    // Runs f, turning CorruptError into damaged().
    template <typename F>
    auto guarded(F&& f) const -> decltype(f()) {
        try {
            return f();
        } catch (const CorruptError& e) {
            damaged(e);
        }
    }

    // The catalog rows, read through `source` (the file or a transaction over it).
    std::vector<CatalogEntry> readCatalog(const PageSource& source) const;
};

}  // namespace jet
