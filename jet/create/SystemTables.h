#pragma once

#include "jet/catalog/TableDef.h"

// The engine's own tables, laid out as Access 2000 lays them out: the catalog, the
// permissions, the queries and the relationships.
namespace jet::create {

TableDef msysObjectsDef();
TableDef msysAcesDef();
TableDef msysQueriesDef();
TableDef msysRelationshipsDef();

}  // namespace jet::create
