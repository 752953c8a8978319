#include "morph/source/Json.h"

#include "morph/Error.h"
#include "morph/text/Utf8.h"

namespace morph::source {

namespace {

class Parser {
public:
    Parser(std::string_view s, const std::string& file) : s_(s), file_(file) {}

    JsonValue document() {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
        JsonValue v = value(0);
        space();
        if (i_ != s_.size()) fail("text after the value");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        size_t line = 1;
        for (size_t k = 0; k < i_ && k < s_.size(); ++k)
            if (s_[k] == '\n') ++line;
        throw Error(file_ + ":" + std::to_string(line) + ": not valid JSON: " + why);
    }
    void space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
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
        if (depth > 64) fail("nested too deeply");
        space();
        if (i_ >= s_.size()) fail("unexpected end");
        JsonValue v;
        char c = s_[i_];
        if (c == '{') {
            ++i_;
            v.type = JsonValue::Type::Object;
            if (take('}')) return v;
            do {
                space();
                if (i_ >= s_.size() || s_[i_] != '"') fail("expected a key");
                std::string key = string();
                expect(':');
                v.object.push_back({std::move(key), value(depth + 1)});
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++i_;
            v.type = JsonValue::Type::Array;
            if (take(']')) return v;
            do
                v.array.push_back(value(depth + 1));
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.type = JsonValue::Type::String;
            v.string = string();
        } else if (s_.substr(i_, 4) == "true" || s_.substr(i_, 5) == "false") {
            v.type = JsonValue::Type::Bool;
            v.boolean = s_[i_] == 't';
            i_ += v.boolean ? 4 : 5;
        } else if (s_.substr(i_, 4) == "null") {
            i_ += 4;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            size_t start = i_;
            ++i_;
            while (i_ < s_.size() &&
                   (std::string_view("0123456789.eE+-").find(s_[i_]) != std::string_view::npos))
                ++i_;
            v.type = JsonValue::Type::Number;
            try {
                v.number = std::stod(std::string(s_.substr(start, i_ - start)));
            } catch (const std::exception&) {
                fail("bad number");
            }
        } else {
            fail("unexpected character");
        }
        return v;
    }

    std::string string() {
        ++i_;  // the opening quote
        std::string out;
        while (true) {
            if (i_ >= s_.size()) fail("unterminated string");
            char c = s_[i_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (i_ >= s_.size()) fail("unterminated string");
            char e = s_[i_++];
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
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
                    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                        cp = 0xFFFD;
                    }
                    text::append(out, cp);
                    break;
                }
                default:
                    fail("bad escape");
            }
        }
    }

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
    const std::string& file_;
    size_t i_ = 0;
};

}  // namespace

JsonValue parseJson(std::string_view text, const std::string& fileName) {
    return Parser(text, fileName).document();
}

}  // namespace morph::source
