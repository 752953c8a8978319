#include "platform/db/TField.h"

#include "platform/db/TDataSet.h"
#include "platform/db/ValueText.h"

namespace db {

namespace {

TFieldType fieldType(const ColumnInfo& info) {
    switch (info.type) {
        case jet::ColumnType::Boolean:
            return ftBoolean;
        case jet::ColumnType::Byte:
            return ftWord;
        case jet::ColumnType::Integer:
            return ftSmallint;
        case jet::ColumnType::Long:
            return info.autoIncrement ? ftAutoInc : ftInteger;
        case jet::ColumnType::Currency:
            return ftCurrency;
        case jet::ColumnType::Single:
        case jet::ColumnType::Double:
            return ftFloat;
        case jet::ColumnType::DateTime:
            return ftDateTime;
        case jet::ColumnType::Binary:
            return ftVarBytes;
        case jet::ColumnType::Text:
            return ftWideString;
        case jet::ColumnType::Ole:
            return ftBlob;
        case jet::ColumnType::Memo:
            return ftWideMemo;
        case jet::ColumnType::Guid:
            return ftGuid;
        case jet::ColumnType::Numeric:
            return ftFMTBcd;
    }
    return ftUnknown;
}

}  // namespace

TField::TField(TDataSet& dataSet, int index, ColumnInfo info)
    : dataSet_(dataSet),
      index_(index),
      info_(std::move(info)),
      dataType_(fieldType(info_)),
      readOnly_(!info_.updatable) {}

bool TField::CanModify() const {
    return !readOnly_ && dataSet_.CanModify();
}

jet::Value TField::Value() const {
    return dataSet_.fieldValue(index_);
}

bool TField::IsNull() const {
    return jet::isNull(Value());
}

std::u16string TField::AsString() const {
    return valueText(Value());
}

void TField::setValue(jet::Value value) {
    dataSet_.setFieldValue(*this, std::move(value));
}

void TField::setAsString(std::u16string_view text) {
    setValue(valueFromText(text, info_.type));
}

}  // namespace db
