#pragma once

#include <string>
#include <string_view>

#include "jet/Value.h"

namespace db {

// A value as the user reads it: text as it is, Null as the empty text, anything else as the
// engine formats it (jet/text/ValuePrinting.h) with a space before the time and whole seconds.
std::u16string valueText(const jet::Value& value);

// The value for a column of `type` from typed text; the empty text is Null. Throws jet::Error
// when the text is no value of that type.
jet::Value valueFromText(std::u16string_view text, jet::ColumnType type);

}  // namespace db
