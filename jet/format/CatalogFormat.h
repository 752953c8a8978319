#pragma once

#include <cstddef>
#include <cstdint>

// The catalog (MSysObjects): its table definition's page, and the values of its rows.
namespace jet {

constexpr uint32_t kCatalogTdefPage = 2;
constexpr int32_t kTablesContainerId = 0x0F000001;
constexpr int16_t kObjectTypeTable = 1;
constexpr uint32_t kObjectFlagSystem = 0x80000002u;  // either bit marks a system object
constexpr uint32_t kObjectFlagHidden = 0x00000008u;

namespace catalog {
// The object type without its top bit (set on linked and other variants of a type).
constexpr int16_t kObjectTypeMask = 0x7F;
constexpr int16_t kObjectTypeDatabase = 2;
constexpr int16_t kObjectTypeContainer = 3;
constexpr int16_t kObjectTypeDocument = int16_t(0x800B);
constexpr int32_t kRootContainerId = 0x0F000000;
constexpr int32_t kDatabasesContainerId = 0x0F000002;
constexpr int32_t kRelationshipsContainerId = 0x0F000003;
constexpr int32_t kDatabaseObjectId = 0x10000000;
constexpr uint32_t kSystemObject = 0x80000000u;
// Account ids (Owner, MSysACEs.SID) are stored XOR-ed with a per-database mask; the engine
// account owns MSysObjects. kBlankSidMask is the mask of a blank Access 2000 database.
constexpr uint8_t kEngineAccount[2] = {0x02, 0x03};
constexpr uint8_t kAdminAccount[2] = {0x03, 0x01};
constexpr uint8_t kUsersAccount[2] = {0x02, 0x01};
constexpr uint8_t kCreatorAccount[2] = {0x02, 0x04};
constexpr uint8_t kBlankSidMask[2] = {0xA5, 0x32};
// Ids Access gives the containers and documents it makes after the engine's own objects
// count up from here.
constexpr int32_t kFirstAccessObjectId = int32_t(0x80000000u);

// Rights of an account on an object (MSysACEs.ACM).
namespace rights {
constexpr uint32_t kCreate = 0x00000001;        // on a container: make new documents in it
constexpr uint32_t kOpenDatabase = 0x00000002;  // on the database object
constexpr uint32_t kOpenExclusive = 0x00000004;
constexpr uint32_t kAdminister = 0x00000008;
constexpr uint32_t kReadData = 0x00000014;  // reading rows, which takes reading the design (0x04)
constexpr uint32_t kDelete = 0x00010000;    // of the object itself
constexpr uint32_t kReadPermissions = 0x00020000;
constexpr uint32_t kWritePermissions = 0x00040000;
constexpr uint32_t kChangeOwner = 0x00080000;
constexpr uint32_t kFull = 0x000FFFFF;
// Values a new Access 2000 database carries whose other bits are of unknown meaning:
// Admin's and Users' on tables (all but 0x100), the creator's on the Tables and
// Relationships containers.
constexpr uint32_t kNewTable = 0x000FFEFF;
constexpr uint32_t kCreatorOnContainer = 0x000F00FE;
}  // namespace rights

// The tables whose definitions the header page lists: catalog, permissions, queries,
// relationships.
constexpr uint32_t kSystemTdefPages[4] = {2, 3, 4, 5};
}  // namespace catalog

}  // namespace jet
