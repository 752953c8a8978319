#pragma once

// The private state of Database, for the files that implement it (reading and writing).

#include <memory>
#include <optional>
#include <string>

#include "jet/Database.h"
#include "jet/Error.h"
#include "jet/catalog/TableDef.h"
#include "jet/os/FileLock.h"
#include "jet/pager/Header.h"
#include "jet/pager/PageFile.h"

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

    // A shared lock on the file while reading, so that a commit of another process is never
    // seen half done. Nested reads take it once. The depth counts only reads that hold the
    // lock: a wait that timed out must leave it at zero, or no later read would lock again.
    mutable int readDepth = 0;
    class ReadLock {
    public:
        explicit ReadLock(const Impl& d) : d_(d) {
            if (d_.readDepth == 0)
                lock_.emplace(d_.file->handle(), FileLock::Kind::Shared, d_.path);
            ++d_.readDepth;
        }
        ~ReadLock() { --d_.readDepth; }

    private:
        const Impl& d_;
        std::optional<FileLock> lock_;
    };

    // Runs f under the read lock, turning CorruptError into damaged().
    template <typename F>
    auto guarded(F&& f) const -> decltype(f()) {
        ReadLock lock(*this);
        try {
            return f();
        } catch (const CorruptError& e) {
            damaged(e);
        }
    }

    // The catalog rows, read through `source` (the file or a transaction over it).
    std::vector<CatalogEntry> readCatalog(const PageSource& source) const;
    // Marks the columns of `def` that its catalog row's properties call required. Properties
    // that cannot be read are treated as absent: the table stays readable.
    void readColumnProperties(const PageSource& source, TableDef& def) const;
};

// The engine's own door to an open database's state (the checker, and tests that look at pages).
struct DatabaseInternals {
    using Impl = Database::Impl;
    static const Impl& of(const Database& db) { return *db.d_; }
    static PageFile& file(const Database& db) { return *db.d_->file; }
    // The public face of a definition read from the file, and the definition behind one; a
    // Table that did not come from the engine has none (jet::Error).
    static Table table(TableDef def);
    static const TableDef& definition(const Table& table);
    // The definition of the table Database::table() finds.
    static TableDef tableDef(const Database& db, std::u16string_view name) {
        return definition(db.table(name));
    }
};

}  // namespace jet
