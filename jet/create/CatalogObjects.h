#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/Value.h"
#include "jet/catalog/TableDef.h"
#include "jet/create/Creator.h"

// What a new file's catalog holds: its objects (containers, the database, documents, the
// tables) and the rights of each account on them, and the rows that store both.
namespace jet::create {

// Account ids are stored XOR-ed with a per-database mask. Ours is the one of the database
// Access 2000 creates when asked for a blank file (the engine account then reads A7 31).
enum class Account { Engine, Admin, Users, Creator };
Bytes accountSid(Account a);

struct CatalogObject {
    std::u16string name;
    int32_t id;
    int32_t parentId;
    int16_t type;
    int32_t flags;
    Account owner;
    Bytes properties;
};

struct Ace {
    int32_t objectId;
    Account account;
    uint32_t rights;
    bool inheritable;
};

// The catalog's objects: the engine's containers, database object and tables, the containers
// and documents Access adds, then the user tables (`userTables`, described by `newTables`).
std::vector<CatalogObject> catalogObjects(const std::vector<TableDef>& userTables,
                                          const std::vector<NewTable>& newTables);

// Permissions as Access grants them in a new database.
std::vector<Ace> accessControlEntries(const std::vector<CatalogObject>& objects);

// The row of MSysObjects (`objects`, its definition) for an object made at `created`.
std::vector<Value> catalogRow(const TableDef& objects, const CatalogObject& object, double created);
// The row of MSysACEs (`aces`, its definition) for an entry.
std::vector<Value> aceRow(const TableDef& aces, const Ace& ace);

}  // namespace jet::create
