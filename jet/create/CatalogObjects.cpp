#include "jet/create/CatalogObjects.h"

#include <string_view>

#include "jet/Error.h"
#include "jet/catalog/PropertyBlob.h"
#include "jet/format/Format.h"
#include "text/Utf8.h"

namespace jet::create {

namespace {

using catalog::kDatabaseObjectId;
using catalog::kDatabasesContainerId;
using catalog::kRelationshipsContainerId;
using catalog::kRootContainerId;
constexpr int16_t kTypeContainer = catalog::kObjectTypeContainer;
constexpr int16_t kTypeDatabase = catalog::kObjectTypeDatabase;
constexpr int16_t kTypeDocument = catalog::kObjectTypeDocument;

// The engine's tables are catalog objects whose ids are their definitions' pages.
constexpr int32_t kObjectsTableId = int32_t(catalog::kSystemTdefPages[0]);
constexpr int32_t kAcesTableId = int32_t(catalog::kSystemTdefPages[1]);
constexpr int32_t kQueriesTableId = int32_t(catalog::kSystemTdefPages[2]);
constexpr int32_t kRelationshipsTableId = int32_t(catalog::kSystemTdefPages[3]);

// Columns are found by name, so that a row cannot put a value in the wrong column.
class RowOf {
public:
    explicit RowOf(const TableDef& def) : def_(def), row_(def.columns.size(), Null{}) {}
    RowOf& set(std::u16string_view column, Value value) {
        const int i = def_.columnIndex(column);
        if (i < 0)
            throw Error("internal error: table '" + text::toUtf8(def_.name) + "' has no column '" +
                        text::toUtf8(std::u16string(column)) + "'");
        row_[size_t(i)] = std::move(value);
        return *this;
    }
    std::vector<Value> take() { return std::move(row_); }

private:
    const TableDef& def_;
    std::vector<Value> row_;
};

}  // namespace

Bytes accountSid(Account a) {
    const uint8_t* id = catalog::kEngineAccount;
    switch (a) {
        case Account::Engine:
            break;
        case Account::Admin:
            id = catalog::kAdminAccount;
            break;
        case Account::Users:
            id = catalog::kUsersAccount;
            break;
        case Account::Creator:
            id = catalog::kCreatorAccount;
            break;
    }
    const uint8_t* mask = catalog::kBlankSidMask;
    return Bytes{uint8_t(id[0] ^ mask[0]), uint8_t(id[1] ^ mask[1])};
}

std::vector<CatalogObject> catalogObjects(const std::vector<TableDef>& userTables,
                                          const std::vector<NewTable>& newTables) {
    PropertyBlobWriter db;
    db.add(u"", u"AccessVersion", uint8_t(ColumnType::Text), PropertyBlobWriter::text(u"08.50"));
    db.add(u"", u"Build", uint8_t(ColumnType::Long), PropertyBlobWriter::long32(6620));
    const int32_t sys = int32_t(catalog::kSystemObject);
    std::vector<CatalogObject> objs = {
        {u"Tables", kTablesContainerId, kRootContainerId, kTypeContainer, sys, Account::Engine, {}},
        {u"Databases",
         kDatabasesContainerId,
         kRootContainerId,
         kTypeContainer,
         sys,
         Account::Engine,
         {}},
        {u"Relationships",
         kRelationshipsContainerId,
         kRootContainerId,
         kTypeContainer,
         sys,
         Account::Engine,
         {}},
        {u"MSysDb", kDatabaseObjectId, kDatabasesContainerId, kTypeDatabase, sys, Account::Admin,
         db.bytes()},
        {u"MSysObjects",
         kObjectsTableId,
         kTablesContainerId,
         kObjectTypeTable,
         sys,
         Account::Engine,
         {}},
        {u"MSysACEs", kAcesTableId, kTablesContainerId, kObjectTypeTable, sys, Account::Engine, {}},
        {u"MSysQueries",
         kQueriesTableId,
         kTablesContainerId,
         kObjectTypeTable,
         sys,
         Account::Engine,
         {}},
        {u"MSysRelationships",
         kRelationshipsTableId,
         kTablesContainerId,
         kObjectTypeTable,
         sys,
         Account::Engine,
         {}},
    };
    const char16_t* containers[] = {u"DataAccessPages", u"Forms",   u"Modules",
                                    u"Reports",         u"Scripts", u"SysRel"};
    int32_t next = catalog::kFirstAccessObjectId;
    for (const char16_t* c : containers)
        objs.push_back({c, next++, kRootContainerId, kTypeContainer, 0, Account::Admin, {}});
    for (const char16_t* d : {u"SummaryInfo", u"UserDefined"})
        objs.push_back({d, next++, kDatabasesContainerId, kTypeDocument, 0, Account::Admin, {}});
    for (size_t t = 0; t < userTables.size(); ++t) {
        // Column properties Access keeps for the table; only "Required" means anything here.
        PropertyBlobWriter props;
        for (const NewColumn& c : newTables[t].columns)
            if (c.required)
                props.add(c.name, u"Required", uint8_t(ColumnType::Boolean), Bytes{1},
                          propertyblob::kEngineProperty);
        objs.push_back({userTables[t].name, int32_t(userTables[t].tdefPage), kTablesContainerId,
                        kObjectTypeTable, 0, Account::Admin,
                        props.empty() ? Bytes{} : props.bytes()});
    }
    return objs;
}

// Rows for the workgroup's Admins group are left out: its id belongs to the workgroup file of
// whoever made the database.
std::vector<Ace> accessControlEntries(const std::vector<CatalogObject>& objs) {
    using namespace catalog::rights;
    constexpr uint32_t kPermissions = kReadPermissions | kWritePermissions;
    constexpr uint32_t kUseDatabase = kOpenDatabase | kOpenExclusive | kAdminister;
    std::vector<Ace> aces;
    for (const CatalogObject& o : objs) {
        const int32_t id = o.id;
        if (o.type == kTypeContainer && o.parentId == kRootContainerId && o.flags == 0) {
            aces.push_back({id, Account::Users, kFull, true});
            aces.push_back({id, Account::Admin, kFull, true});
            aces.push_back({id, Account::Creator, kFull, true});
        } else if (id == kTablesContainerId) {
            aces.push_back({id, Account::Creator, kCreatorOnContainer, true});
            aces.push_back({id, Account::Admin, kNewTable, true});
            aces.push_back({id, Account::Users, kNewTable, true});
        } else if (id == kDatabasesContainerId) {
            aces.push_back({id, Account::Admin, kPermissions, false});
        } else if (id == kRelationshipsContainerId) {
            aces.push_back({id, Account::Creator, kCreatorOnContainer, true});
            aces.push_back({id, Account::Admin, kPermissions | kCreate, false});
            aces.push_back({id, Account::Users, kFull, true});
        } else if (id == kDatabaseObjectId) {
            aces.push_back({id, Account::Admin, kPermissions | kUseDatabase, false});
            aces.push_back({id, Account::Users, kUseDatabase, false});
        } else if (o.type == kTypeDocument) {
            aces.push_back({id, Account::Users, kDelete, false});
        } else if (id == kAcesTableId) {
            aces.push_back({id, Account::Admin, kPermissions, false});
        } else if (id == kObjectsTableId || id == kQueriesTableId) {
            aces.push_back({id, Account::Admin, kPermissions, false});
            aces.push_back({id, Account::Users, kReadData, false});
        } else if (id == kRelationshipsTableId) {
            aces.push_back({id, Account::Admin, kPermissions | kChangeOwner, false});
            aces.push_back({id, Account::Users, kReadData, false});
        } else if (o.type == kObjectTypeTable) {
            aces.push_back({id, Account::Admin, kNewTable, false});
            aces.push_back({id, Account::Users, kNewTable, false});
        }
    }
    return aces;
}

std::vector<Value> catalogRow(const TableDef& objects, const CatalogObject& o, double created) {
    RowOf row(objects);
    row.set(u"Id", o.id)
        .set(u"ParentId", o.parentId)
        .set(u"Name", o.name)
        .set(u"Type", o.type)
        .set(u"DateCreate", DateTime{created})
        .set(u"DateUpdate", DateTime{created})
        .set(u"Owner", accountSid(o.owner))
        .set(u"Flags", o.flags);
    if (!o.properties.empty()) row.set(u"LvProp", o.properties);
    return row.take();
}

std::vector<Value> aceRow(const TableDef& aces, const Ace& a) {
    return RowOf(aces)
        .set(u"ObjectId", a.objectId)
        .set(u"SID", accountSid(a.account))
        .set(u"ACM", int32_t(a.rights))
        .set(u"FInheritable", a.inheritable)
        .take();
}

}  // namespace jet::create
