#pragma once

#include <array>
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
std::string typeName(const jet::ColumnDef& column);

// Bytes as base64, the form vrk gives Binary and OLE values.
void appendBase64(std::string& out, const jet::Bytes& bytes);

// UTF-16 to UTF-8, unpaired surrogates as U+FFFD.
using text::appendUtf8;

// How an output format spells the ASCII characters it reserves.
class Escapes {
public:
    // `spelt[c]`: the text written in place of ASCII character c, or null for c itself.
    // `crLfAsLf`: CR LF is written as LF alone is.
    explicit Escapes(const std::array<const char*, 0x80>& spelt, bool crLfAsLf = false);

    const char* of(uint32_t c) const { return spelt_[c]; }
    size_t lengthOf(uint32_t c) const { return lengths_[c]; }  // of of(c); 1 where that is null
    bool crLfAsLf() const { return crLfAsLf_; }

    // For the quick path over runs of ordinary characters: whether the reserved characters
    // are only controls, the quote and the backslash, and which of those are reserved.
    bool onlyControlsQuoteBackslash() const { return onlyControlsQuoteBackslash_; }
    bool controls() const { return controls_; }
    bool quote() const { return spelt_['"'] != nullptr; }
    bool backslash() const { return spelt_['\\'] != nullptr; }

private:
    std::array<const char*, 0x80> spelt_;
    std::array<uint8_t, 0x80> lengths_;
    bool crLfAsLf_;
    bool onlyControlsQuoteBackslash_ = true;
    bool controls_ = false;
};
// appendUtf8 with the reserved characters spelt as `escapes` says, in one pass: exports run
// every value through this.
void appendEscaped(std::string& out, std::u16string_view s, const Escapes& escapes);

}  // namespace vrk
