#include "dictionary/Schema.h"

namespace dictionary {

jet::NewTable newTable() {
    using jet::ColumnType;
    jet::NewTable t;
    t.name = kTable;
    t.columns = {
        {kCode, ColumnType::Long, 0, true},
        {kUdm, ColumnType::Text, kTextLength},
        {kRus, ColumnType::Text, kTextLength},
        {kMemo, ColumnType::Memo, 0},
    };
    t.indexes = {
        {u"PrimaryKey", {{kCode, true}}, true},
        {kUdm, {{kUdm, true}}},
    };
    return t;
}

}  // namespace dictionary
