#include "jet/create/Creator.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>

#include "jet/Error.h"
#include "jet/catalog/TableDefWriter.h"
#include "jet/create/CatalogObjects.h"
#include "jet/create/FixedPages.h"
#include "jet/create/PageSink.h"
#include "jet/create/SystemTables.h"
#include "jet/create/TableDefs.h"
#include "jet/create/TableLoader.h"
#include "jet/create/TempFile.h"
#include "jet/format/Format.h"
#include "jet/os/FileSystem.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

// The order of building a new file; each part has its own file beside this one.
namespace jet {

using namespace create;

namespace {

namespace fs = std::filesystem;

constexpr size_t kMapsPerHolderPage =
    (kPageSize - datapage::kHeaderSize) / (usagemap::kRecordSize + datapage::kSlotSize);

double oleDateNow() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const double days = double(int64_t(t) + local.tm_gmtoff) / 86400.0;
    return days + 25569.0;  // 1970-01-01 as an OLE date
}

}  // namespace

CreateResult createDatabase(const std::string& path, const std::vector<NewTable>& tables,
                            const std::vector<RowSource>& sources, const CreateOptions& options) {
    std::error_code ec;
    const fs::path target = fs::absolute(fs::path(path), ec).lexically_normal();
    if (ec || target.filename().empty()) throw Error("'" + path + "' is not a valid file name.");
    os::FileSystem& fileSystem = options.fileSystem ? *options.fileSystem : os::FileSystem::posix();
    os::FileInfo existing;
    const int missing = fileSystem.info(target.string(), existing, false);
    if (!options.overwrite && missing != ENOENT && missing != ENOTDIR)
        throw Error("The file '" + target.string() + "' already exists.");
    if (sources.size() > tables.size()) throw Error("More row sources than tables.");

    std::vector<TableDef> system = {msysObjectsDef(), msysAcesDef(), msysQueriesDef(),
                                    msysRelationshipsDef()};
    std::vector<TableDef> user;
    for (const NewTable& t : tables) {
        for (const TableDef& other : user)
            if (text::equalsIgnoreCase(other.name, t.name))
                throw Error("Two tables are named '" + text::toUtf8(t.name) + "'.");
        if (text::toUtf8(t.name).starts_with("MSys"))
            throw Error("'" + text::toUtf8(t.name) + "' is a name reserved for system tables.");
        user.push_back(userTableDef(t));
    }
    const double created = options.creationDate.value_or(oleDateNow());

    TempFile file(fileSystem, target);
    PageSink sink(file.file(), target.string());
    Session s{sink, {}};

    // Fixed places first: header, global maps, the engine's table definitions, the map
    // holder pages and the user tables' definitions, which are written last.
    s.pages.allocate();
    s.pages.allocate();
    for (size_t i = 0; i < system.size(); ++i) {
        system[i].tdefPage = s.pages.allocate();
        if (system[i].tdefPage != catalog::kSystemTdefPages[i]) throw Error("system table layout");
    }
    std::vector<std::unique_ptr<TableLoader>> loaders;
    for (TableDef& d : system)
        loaders.push_back(std::make_unique<TableLoader>(s, d));
    for (size_t t = 0; t < user.size(); ++t) {
        loaders.push_back(std::make_unique<TableLoader>(s, user[t]));
        std::vector<bool> required;
        for (const NewColumn& c : tables[t].columns)
            required.push_back(c.required);
        loaders.back()->setRequiredColumns(std::move(required));
    }

    size_t mapTotal = 0;
    for (const auto& l : loaders)
        mapTotal += l->mapCount();
    std::vector<uint32_t> holderPages((mapTotal + kMapsPerHolderPage - 1) / kMapsPerHolderPage);
    for (uint32_t& p : holderPages)
        p = s.pages.allocate();
    size_t mapIndex = 0;
    for (const auto& l : loaders) {
        std::vector<uint32_t> pointers;
        for (size_t k = 0; k < l->mapCount(); ++k, ++mapIndex)
            pointers.push_back(RowId{holderPages[mapIndex / kMapsPerHolderPage],
                                     uint8_t(mapIndex % kMapsPerHolderPage)}
                                   .packed());
        l->assignMaps(pointers);
    }
    std::vector<std::vector<uint32_t>> userTdefPages;
    for (TableDef& d : user) {
        const size_t n = tableDefPageCount(encodeTableDef(d).size());
        std::vector<uint32_t> pages(n);
        for (uint32_t& p : pages)
            p = s.pages.allocate();
        d.tdefPage = pages[0];
        d.tdefPages = pages;
        userTdefPages.push_back(std::move(pages));
    }

    // The engine's tables: catalog and permissions, then their indexes.
    const std::vector<CatalogObject> objects = catalogObjects(user, tables);
    TableLoader& catalog = *loaders[0];
    std::vector<Value> row;
    for (const CatalogObject& o : objects) {
        row = catalogRow(system[0], o, created);
        catalog.add(row);
    }
    TableLoader& aces = *loaders[1];
    for (const Ace& a : accessControlEntries(objects)) {
        row = aceRow(system[1], a);
        aces.add(row);
    }
    for (size_t i = 0; i < system.size(); ++i) {
        loaders[i]->finishRows();
        loaders[i]->buildIndexes();
    }

    // The user tables' rows, streamed.
    CreateResult result;
    for (size_t t = 0; t < user.size(); ++t) {
        TableLoader& loader = *loaders[system.size() + t];
        if (t < sources.size() && sources[t]) {
            while (true) {
                row.clear();
                if (!sources[t](row)) break;
                loader.add(row);
            }
        }
        loader.finishRows();
    }
    for (size_t t = 0; t < user.size(); ++t)
        loaders[system.size() + t]->buildIndexes();

    // Usage maps that outgrew the inline form get their bitmap pages.
    std::vector<std::vector<uint8_t>> records;
    for (const auto& l : loaders)
        for (const UsageMapBuilder* m : l->maps()) {
            std::vector<uint32_t> bitmapPages;
            for (size_t slot : m->bitmapSlots()) {
                const uint32_t page = s.pages.allocate();
                uint8_t image[kPageSize];
                m->bitmapPage(slot, image);
                sink.write(page, image);
                bitmapPages.push_back(page);
            }
            records.push_back(m->record(bitmapPages));
        }
    for (size_t h = 0; h < holderPages.size(); ++h) {
        uint8_t image[kPageSize];
        mapHolderPage(image, holderPages[h], records, h * kMapsPerHolderPage, kMapsPerHolderPage);
        sink.write(holderPages[h], image);
    }

    auto writePage = [&sink](uint32_t page, const uint8_t* image) { sink.write(page, image); };
    for (TableDef& d : system)
        writeTableDefPages(encodeTableDef(d, DescriptorOrder::Name), {d.tdefPage}, writePage);
    for (size_t t = 0; t < user.size(); ++t)
        writeTableDefPages(encodeTableDef(user[t]), userTdefPages[t], writePage);

    const uint32_t pageCount = s.pages.count();
    uint8_t image[kPageSize];
    globalMapsPage(image, pageCount);
    sink.write(1, image);
    headerPage(image, created);
    sink.write(0, image);
    sink.flush();
    file.commit(pageCount, options.overwrite);

    result.pageCount = pageCount;
    for (const TableDef& d : user) {
        result.tdefPages.push_back(d.tdefPage);
        result.rowCounts.push_back(d.rowCount);
    }
    return result;
}

}  // namespace jet
