/*
 * Reads JSON by recursive descent, in one forward pass over a view of the text, and returns a tree
 * that owns its strings. The parsing methods share one cursor: each starts where the last one
 * stopped and leaves it just past what it read. The first fault throws from wherever it is found,
 * so a caller gets a whole tree or none. Lookups on the finished tree are linear searches through
 * the keys.
 */
#include "text/JsonValue.h"

#include "text/Blank.h"
#include "text/Utf8.h"

namespace text {

namespace {

class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    JsonValue document() {
        // A byte order mark is skipped only here; anywhere else outside a string it is an
        // unexpected character.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
        JsonValue v = value(0);
        space();
        if (i_ != s_.size()) fail("text after the value");
        return v;
    }

private:
    // The line is counted from the start only when something fails, so the parser keeps no line
    // counter while it reads.
    [[noreturn]] void fail(const std::string& why) const {
        size_t line = 1;
        for (size_t k = 0; k < i_ && k < s_.size(); ++k)
            if (s_[k] == '\n') ++line;
        throw JsonError(why, line);
    }
    void space() {
        while (i_ < s_.size() && isBlank(s_[i_]))  // JSON's white space is exactly these
            ++i_;
    }
    // White space is consumed even when the answer is false; the character that did not match
    // stays for the next call.
    bool take(char c) {
        space();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }

    JsonValue value(int depth) {
        // Bounds the recursion, so that deep input ends in a JsonError and not in an exhausted
        // stack. The outermost value has depth 0: 65 arrays inside one another are read, a 66th is
        // refused.
        if (depth > 64) fail("nested too deeply");
        space();
        if (i_ >= s_.size()) fail("unexpected end");
        JsonValue v;
        char c = s_[i_];
        if (c == '{') {
            ++i_;
            v.kind = JsonValue::Object;
            // The empty object has to leave here, since the loop insists on a key. For the same
            // reason {"a":1,} fails after its comma.
            if (take('}')) return v;
            do {
                space();
                if (i_ >= s_.size() || s_[i_] != '"') fail("expected a key");
                // A key and its value are pushed in step, so keys[i] belongs to items[i]. Repeated
                // keys are all kept.
                v.keys.push_back(string());
                expect(':');
                v.items.push_back(value(depth + 1));
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++i_;
            v.kind = JsonValue::Array;
            if (take(']')) return v;
            do
                v.items.push_back(value(depth + 1));
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.kind = JsonValue::String;
            v.text = string();
        } else if (s_.substr(i_, 4) == "true" || s_.substr(i_, 5) == "false") {
            // Only the prefix is compared: in "truex" the x is left over, and the caller refuses
            // it.
            v.kind = JsonValue::Bool;
            v.boolean = s_[i_] == 't';
            i_ += v.boolean ? 4 : 5;
        } else if (s_.substr(i_, 4) == "null") {
            // The kind is already Null by default.
            i_ += 4;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            size_t start = i_;
            ++i_;
            while (i_ < s_.size() &&
                   (std::string_view("0123456789.eE+-").find(s_[i_]) != std::string_view::npos))
                ++i_;
            v.kind = JsonValue::Number;
            // The spelling is kept, so a long integer loses no digits here; number() converts it
            // on demand.
            v.text = std::string(s_.substr(start, i_ - start));
            try {
                (void)std::stod(v.text);
            } catch (const std::logic_error&) {
                // std::stod throws invalid_argument for a lone "-" and out_of_range for 1e999;
                // both are logic_errors.
                fail("bad number");
            }
        } else {
            fail("unexpected character");
        }
        return v;
    }

    std::string string() {
        // The caller must have seen the quote at the cursor, as no white space is skipped here.
        ++i_;  // the opening quote
        std::string out;
        while (true) {
            if (i_ >= s_.size()) fail("unterminated string");
            char c = s_[i_++];
            if (c == '"') return out;
            // Without the cast, bytes of multibyte UTF-8 would be negative where char is signed,
            // and be refused as controls.
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (i_ >= s_.size()) fail("unterminated string");
            char e = s_[i_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out.push_back(e);
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    char32_t cp = hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
                        i_ += 2;
                        char32_t low = hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF)
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        else
                            cp = 0xFFFD;
                    }
                    append(out, cp);  // a lone surrogate as U+FFFD
                    break;
                }
                default:
                    fail("bad escape");
            }
        }
    }

    // Takes exactly four digits of either case, so the result is at most 0xFFFF: 00e9 gives 14 *
    // 16 + 9 = 233.
    char32_t hex4() {
        char32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            if (i_ >= s_.size()) fail("bad \\u escape");
            char h = s_[i_++];
            int d = h >= '0' && h <= '9'   ? h - '0'
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                           : -1;
            if (d < 0) fail("bad \\u escape");
            v = v * 16 + d;
        }
        return v;
    }

    std::string_view s_;
    size_t i_ = 0;
};

}  // namespace

// Of repeated keys the first wins. A value that is no object has no keys and gives null. The
// pointer leads into items, so it lasts only while they stay unchanged.
const JsonValue* JsonValue::find(std::string_view key) const {
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

const JsonValue& JsonValue::operator[](std::string_view key) const {
    if (const JsonValue* v = find(key)) return *v;
    throw JsonError("no key " + std::string(key), 0);
}

// The kind is not checked: where text is empty, as in a null or an array, std::stod throws
// std::invalid_argument, not JsonError.
double JsonValue::number() const {
    return std::stod(text);
}

JsonValue parseJson(std::string_view document) {
    return Parser(document).document();
}

}  // namespace text
