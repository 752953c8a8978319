#include "jet/Database.h"

#include <filesystem>
#include <string>
#include <utility>

#include "jet/DatabaseImpl.h"
#include "jet/catalog/PropertyBlob.h"
#include "jet/catalog/TableDefReader.h"
#include "jet/os/FileLock.h"
#include "jet/pager/Journal.h"
#include "jet/row/RowDecoder.h"
#include "jet/row/TableScan.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace jet {

namespace {

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return p.lexically_normal().string();
}

bool isTableRow(const CatalogEntry& e) {
    return e.parentId == kTablesContainerId &&
           (e.type & catalog::kObjectTypeMask) == kObjectTypeTable;
}

int64_t integer(const Value& v) {
    if (auto p = std::get_if<int32_t>(&v)) return *p;
    if (auto p = std::get_if<int16_t>(&v)) return *p;
    if (auto p = std::get_if<uint8_t>(&v)) return *p;
    return 0;
}

}  // namespace

bool CatalogEntry::isUserTable() const {
    if (!isTableRow(*this) || (flags & kObjectFlagSystem) != 0) return false;
    // Access treats every MSys* table as its own, whatever its flags say.
    static const std::u16string kSystemPrefix = u"msys";
    return !(name.size() >= 4 && text::equalsIgnoreCase(name.substr(0, 4), kSystemPrefix));
}

std::vector<CatalogEntry> Database::Impl::readCatalog(const PageSource& source) const {
    const TableDef& def = catalogDef;
    const char16_t* names[] = {u"Id", u"ParentId", u"Name", u"Type", u"Flags"};
    size_t at[5];
    std::vector<bool> wanted(def.columns.size(), false);
    for (int k = 0; k < 5; ++k) {
        int i = def.columnIndex(names[k]);
        if (i < 0) throw CorruptError("the catalog has no column " + text::toUtf8(names[k]));
        at[k] = size_t(i);
        wanted[at[k]] = true;
    }
    RowDecoder decoder(def, source);
    decoder.select(wanted);  // the long values of the catalog are not needed here
    std::vector<CatalogEntry> out;
    scanTable(source, def, decoder, [&](RowId, std::vector<Value>& row) {
        CatalogEntry e;
        e.id = int32_t(integer(row[at[0]]));
        e.parentId = int32_t(integer(row[at[1]]));
        if (auto s = std::get_if<std::u16string>(&row[at[2]])) e.name = *s;
        e.type = int16_t(integer(row[at[3]]));
        e.flags = uint32_t(integer(row[at[4]]));
        out.push_back(std::move(e));
        return true;
    });
    return out;
}

void Database::Impl::readColumnProperties(const PageSource& source, TableDef& def) const {
    const TableDef& cat = catalogDef;
    const int id = cat.columnIndex(u"Id"), parent = cat.columnIndex(u"ParentId"),
              type = cat.columnIndex(u"Type"), props = cat.columnIndex(u"LvProp");
    if (id < 0 || parent < 0 || type < 0 || props < 0) return;
    std::vector<bool> wanted(cat.columns.size(), false);
    wanted[size_t(id)] = wanted[size_t(parent)] = wanted[size_t(type)] = true;
    try {
        RowDecoder keys(cat, source);
        keys.select(wanted);
        std::optional<RowId> row;
        scanTable(source, cat, keys, [&](RowId rowId, std::vector<Value>& values) {
            CatalogEntry e;
            e.id = int32_t(integer(values[size_t(id)]));
            e.parentId = int32_t(integer(values[size_t(parent)]));
            e.type = int16_t(integer(values[size_t(type)]));
            if (isTableRow(e) && uint32_t(e.id) == def.tdefPage) row = rowId;
            return !row;
        });
        if (!row) return;
        // Only the one row's blob is read: the others may be large and are not needed.
        wanted.assign(cat.columns.size(), false);
        wanted[size_t(props)] = true;
        RowDecoder blobs(cat, source);
        blobs.select(wanted);
        std::vector<Value> values;
        if (!jet::readRow(source, cat, *row, blobs, values)) return;
        if (auto b = std::get_if<Bytes>(&values[size_t(props)])) {
            PropertySet set = parsePropertyBlob(ByteView(b->data(), b->size()));
            for (ColumnDef& c : def.columns)
                c.required = PropertySet::isSet(set.column(c.name), u"Required");
        }
    } catch (const CorruptError&) {
        for (ColumnDef& c : def.columns)
            c.required = false;
    }
}

Database::Database() : d_(std::make_unique<Impl>()) {}
Database::~Database() = default;

namespace {

// A journal beside the file belongs to a write that may still be going on in another process,
// or to one that died. Under the write lock nobody is writing, so a journal still there then is
// rolled back. A file we may not write cannot be put right; if it is really half changed, it is
// refused rather than read in that state.
void recoverInterruptedWrite(PageFile& file, const std::string& path) {
    os::FileSystem& fs = file.fileSystem();
    if (!Journal::exists(fs, path)) return;
    if (file.writable()) {
        FileLock lock(file.handle(), FileLock::Kind::Exclusive, path);
        Journal::rollback(fs, path, file.handle());
        file.refreshSize();
        return;
    }
    { FileLock wait(file.handle(), FileLock::Kind::Shared, path); }
    if (Journal::read(fs, path))
        throw Error("The file '" + path +
                    "' was left half changed by a program that stopped while writing it. Open "
                    "it once where it can be written, so that the change can be undone.");
}

}  // namespace

std::unique_ptr<Database> Database::open(const std::string& path, const OpenOptions& options) {
    std::unique_ptr<Database> db(new Database());
    Impl& d = *db->d_;
    d.path = absolutePath(path);
    d.file = PageFile::open(d.path, options.readOnly,
                            options.fileSystem ? *options.fileSystem : os::FileSystem::posix());
    recoverInterruptedWrite(*d.file, d.path);

    std::vector<uint8_t> first(kPageSize);
    size_t got = d.file->readAt(0, first.data(), first.size());
    std::optional<Header> header = Header::parse(ByteView(first.data(), got));
    // A file too short to hold the catalog is not a database, whatever its first page says.
    if (!header || d.file->pageCount() <= kCatalogTdefPage)
        throw Error("Unrecognized database format '" + d.path + "'.");
    if (header->unknownEncoding())
        throw Error("The database '" + d.path +
                    "' is encoded in a way this program cannot read; it cannot be opened.");
    d.file->setDatabaseKey(header->databaseKey);
    if (!header->password.empty() && !header->passwordMatches(options.password))
        throw Error("Not a valid password.");
    d.header = std::move(*header);
    d.catalogDef =
        d.guarded([&] { return readTableDef(*d.file, kCatalogTdefPage, u"MSysObjects"); });
    return db;
}

const std::string& Database::path() const {
    return d_->path;
}
bool Database::writable() const {
    return d_->file->writable();
}
uint16_t Database::defaultSortOrder() const {
    return d_->header.sortOrder;
}
uint64_t Database::fileSize() const {
    return d_->file->size();
}

std::vector<CatalogEntry> Database::catalog() const {
    return d_->guarded([&] {
        d_->file->refreshSize();
        return d_->readCatalog(*d_->file);
    });
}

std::vector<CatalogEntry> Database::userTables() const {
    std::vector<CatalogEntry> out;
    for (auto& e : catalog())
        if (e.isUserTable()) out.push_back(std::move(e));
    return out;
}

Table Database::table(std::u16string_view name) const {
    for (auto& e : catalog())
        if (isTableRow(e) && text::equalsIgnoreCase(e.name, name))
            return tableAt(uint32_t(e.id), std::move(e.name));
    throw Error("The table '" + text::toUtf8(name) + "' does not exist in '" + d_->path + "'.");
}

Table Database::tableAt(uint32_t tdefPage, std::u16string name) const {
    return DatabaseInternals::table(d_->guarded([&] {
        TableDef def = readTableDef(*d_->file, tdefPage, std::move(name));
        d_->readColumnProperties(*d_->file, def);
        return def;
    }));
}

void Database::scan(const Table& table, const RowVisitor& visit) const {
    const TableDef& def = DatabaseInternals::definition(table);
    d_->guarded([&] {
        d_->file->refreshSize();
        RowDecoder decoder(def, *d_->file);
        scanTable(*d_->file, def, decoder, visit, ScanOrder::RowId);
    });
}

void Database::scanStored(const Table& table, const RowVisitor& visit) const {
    const TableDef& def = DatabaseInternals::definition(table);
    d_->guarded([&] {
        d_->file->refreshSize();
        RowDecoder decoder(def, *d_->file);
        scanTable(*d_->file, def, decoder, visit, ScanOrder::Stored);
    });
}

void Database::scan(const Table& table, const std::vector<bool>& columns,
                    const RowVisitor& visit) const {
    const TableDef& def = DatabaseInternals::definition(table);
    d_->guarded([&] {
        d_->file->refreshSize();
        RowDecoder decoder(def, *d_->file);
        decoder.select(columns);
        scanTable(*d_->file, def, decoder, visit, ScanOrder::RowId);
    });
}

bool Database::readRow(const Table& table, RowId id, const std::vector<bool>& columns,
                       std::vector<Value>& values) const {
    const TableDef& def = DatabaseInternals::definition(table);
    return d_->guarded([&] {
        d_->file->refreshSize();
        RowDecoder decoder(def, *d_->file);
        decoder.select(columns);
        return jet::readRow(*d_->file, def, id, decoder, values);
    });
}

std::vector<std::vector<Value>> Database::readAll(const Table& table) const {
    std::vector<std::vector<Value>> rows;
    scan(table, [&](RowId, std::vector<Value>& values) {
        rows.push_back(values);
        return true;
    });
    return rows;
}

}  // namespace jet
