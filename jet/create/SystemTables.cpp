#include "jet/create/SystemTables.h"

#include "jet/create/TableDefs.h"
#include "jet/format/Format.h"

namespace jet::create {

namespace {

constexpr uint8_t kSysVar = kColumnUpdatable | kColumnSystem;
constexpr uint8_t kSysFixed = kColumnFixed | kSysVar;
constexpr uint8_t kSysOwner = kSysVar | kColumnFlag20;

TableDef systemTableDef(std::u16string name, std::vector<ColumnDef> columns) {
    TableDef def;
    def.name = std::move(name);
    def.tableType = tabledef::kTableTypeSystem;
    def.columns = std::move(columns);
    layoutColumns(def);
    return def;
}

ColumnDef sysCol(std::u16string name, ColumnType type) {
    const uint16_t size = declaredFixedSize(type);
    switch (type) {
        case ColumnType::Text:
        case ColumnType::Binary:
            return makeColumn(std::move(name), type, 510, kSysVar);
        case ColumnType::Memo:
        case ColumnType::Ole:
            return makeColumn(std::move(name), type, 0, kSysVar);
        default:
            return makeColumn(std::move(name), type, size, kSysFixed);
    }
}

}  // namespace

TableDef msysObjectsDef() {
    using T = ColumnType;
    ColumnDef owner = sysCol(u"Owner", T::Binary);
    owner.flags = kSysOwner;
    TableDef def = systemTableDef(
        u"MSysObjects",
        {sysCol(u"Id", T::Long), sysCol(u"ParentId", T::Long), sysCol(u"Name", T::Text),
         sysCol(u"Type", T::Integer), sysCol(u"DateCreate", T::DateTime),
         sysCol(u"DateUpdate", T::DateTime), owner, sysCol(u"Flags", T::Long),
         sysCol(u"Database", T::Memo), sysCol(u"Connect", T::Memo), sysCol(u"ForeignName", T::Text),
         sysCol(u"RmtInfoShort", T::Binary), sysCol(u"RmtInfoLong", T::Ole), sysCol(u"Lv", T::Ole),
         sysCol(u"LvProp", T::Ole), sysCol(u"LvModule", T::Ole), sysCol(u"LvExtra", T::Ole)});
    addIndex(def, u"ParentIdName", {{1, true}, {2, true}}, kIndexUnique, kIndexTypeNormal, 0);
    addIndex(def, u"Id", {{0, true}}, kIndexUnique, kIndexTypePrimaryKey, 1);
    return def;
}

TableDef msysAcesDef() {
    using T = ColumnType;
    ColumnDef sid = sysCol(u"SID", T::Binary);
    sid.flags = kSysOwner;
    TableDef def =
        systemTableDef(u"MSysACEs", {sysCol(u"ObjectId", T::Long), sid, sysCol(u"ACM", T::Long),
                                     sysCol(u"FInheritable", T::Boolean)});
    addIndex(def, u"ObjectId", {{0, true}}, kIndexRequired, kIndexTypeNormal, 0);
    return def;
}

TableDef msysQueriesDef() {
    using T = ColumnType;
    TableDef def =
        systemTableDef(u"MSysQueries", {sysCol(u"ObjectId", T::Long), sysCol(u"Attribute", T::Byte),
                                        sysCol(u"Order", T::Binary), sysCol(u"Name1", T::Text),
                                        sysCol(u"Name2", T::Text), sysCol(u"Expression", T::Memo),
                                        sysCol(u"Flag", T::Integer), sysCol(u"LvExtra", T::Long)});
    addIndex(def, u"ObjectIdAttribute", {{0, true}, {1, true}, {2, true}}, kIndexUnique,
             kIndexTypePrimaryKey, 0);
    return def;
}

TableDef msysRelationshipsDef() {
    using T = ColumnType;
    TableDef def = systemTableDef(
        u"MSysRelationships",
        {sysCol(u"szRelationship", T::Text), sysCol(u"grbit", T::Long), sysCol(u"ccolumn", T::Long),
         sysCol(u"icolumn", T::Long), sysCol(u"szObject", T::Text), sysCol(u"szColumn", T::Text),
         sysCol(u"szReferencedObject", T::Text), sysCol(u"szReferencedColumn", T::Text)});
    addIndex(def, u"szRelationship", {{0, true}}, kIndexIgnoreNulls, kIndexTypeNormal, 0);
    addIndex(def, u"szObject", {{4, true}}, kIndexIgnoreNulls, kIndexTypeNormal, 1);
    addIndex(def, u"szReferencedObject", {{6, true}}, kIndexIgnoreNulls, kIndexTypeNormal, 2);
    return def;
}

}  // namespace jet::create
