#include "tests/support/JsonReader.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

class JsonParser {
public:
    explicit JsonParser(const std::string& s) : s_(s) {}
    Json parseDocument() {
        Json v = value();
        space();
        if (i_ != s_.size()) fail("trailing characters");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& why) {
        throw std::runtime_error("JSON: " + why + " at " + std::to_string(i_));
    }
    void space() {
        while (i_ < s_.size() && std::isspace(uint8_t(s_[i_])))
            ++i_;
    }
    bool take(char c) {
        space();
        if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected ") + c);
    }
    bool word(const char* w) {
        size_t n = std::strlen(w);
        if (s_.compare(i_, n, w) != 0) return false;
        i_ += n;
        return true;
    }
    void utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | cp >> 6);
            out += char(0x80 | (cp & 63));
        } else if (cp < 0x10000) {
            out += char(0xE0 | cp >> 12);
            out += char(0x80 | (cp >> 6 & 63));
            out += char(0x80 | (cp & 63));
        } else {
            out += char(0xF0 | cp >> 18);
            out += char(0x80 | (cp >> 12 & 63));
            out += char(0x80 | (cp >> 6 & 63));
            out += char(0x80 | (cp & 63));
        }
    }
    uint32_t hex4() {
        if (i_ + 4 > s_.size()) fail("short \\u escape");
        uint32_t v = uint32_t(std::stoul(s_.substr(i_, 4), nullptr, 16));
        i_ += 4;
        return v;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (true) {
            if (i_ >= s_.size()) fail("unterminated string");
            char c = s_[i_++];
            if (c == '"') return out;
            if (uint8_t(c) < 0x20) fail("raw control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            char e = s_.at(i_++);
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    uint32_t cp = hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF && word("\\u")) {
                        uint32_t low = hex4();
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    utf8(out, cp);
                    break;
                }
                default:
                    out += e;
            }
        }
    }
    Json value() {
        space();
        Json v;
        if (i_ >= s_.size()) fail("unexpected end");
        char c = s_[i_];
        if (c == '{') {
            ++i_;
            v.kind = Json::Object;
            if (take('}')) return v;
            do {
                space();
                v.keys.push_back(string());
                expect(':');
                v.items.push_back(value());
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++i_;
            v.kind = Json::Array;
            if (take(']')) return v;
            do
                v.items.push_back(value());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.kind = Json::String;
            v.text = string();
        } else if (word("true") || word("false")) {
            v.kind = Json::Bool;
            v.boolean = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';
        } else if (word("null")) {
            v.kind = Json::Null;
        } else {
            size_t start = i_;
            while (i_ < s_.size() && std::strchr("+-0123456789.eE", s_[i_]))
                ++i_;
            if (start == i_) fail("unexpected character");
            v.kind = Json::Number;
            v.text = s_.substr(start, i_ - start);
        }
        return v;
    }

    const std::string& s_;
    size_t i_ = 0;
};

}  // namespace

Json parseJson(const std::string& s) {
    return JsonParser(s).parseDocument();
}

std::vector<Json> parseLines(const std::string& s) {
    std::vector<Json> rows;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) rows.push_back(parseJson(line));
    return rows;
}

}  // namespace testsupport
