#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jet/Database.h"
#include "jet/Value.h"
#include "text/Utf8.h"

// How vrk prints values: the same text for every output format, only the quoting differs. The
// text of each value is the engine's (jet/text/ValuePrinting.h), in the export's fixed form: dates
// as YYYY-MM-DDTHH:MM:SS.mmm, currency with four decimals, a Single widened to double.
namespace vrk {

enum class ValueKind {
    Null,
    Bare,    // number or boolean: `text` holds it, never needs quoting
    Quoted,  // date, currency, decimal, GUID, base64: `text` holds printable ASCII
    Text,    // Text/Memo: the value's own UTF-16 string, to be escaped by the caller
};

// Formats `value` into `text` (cleared first) unless it is Null or Text.
ValueKind formatValue(const jet::Value& value, std::string& text);

// The type names vrk uses: boolean, byte, integer, long, currency, single, double, datetime,
// binary, text, ole, memo, repid, numeric; "unknown-0xNN" for anything else.
std::string typeName(const jet::Column& column);

// Bytes as base64, the form vrk gives Binary and OLE values.
void appendBase64(std::string& out, const jet::Bytes& bytes);

// UTF-16 to UTF-8, unpaired surrogates as U+FFFD.
using text::appendUtf8;

// How an output format spells the ASCII characters it reserves, and UTF-8 written so.
using text::appendEscaped;
using text::Escapes;

}  // namespace vrk
