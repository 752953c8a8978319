#include "jet/text/StoredText.h"

#include <cstring>
#include <iterator>

#include "jet/format/ValueFormat.h"

namespace jet {

std::u16string decodeText(ByteView v) {
    std::u16string out;
    decodeText(v, out);
    return out;
}

void decodeText(ByteView v, std::u16string& out) {
    const uint8_t* p = v.data();
    size_t n = v.size();
    constexpr size_t kMarker = sizeof valueformat::kCompressedMarker;
    if (n >= kMarker && std::memcmp(p, valueformat::kCompressedMarker, kMarker) == 0) {
        out.clear();
        out.reserve(n - kMarker);
        bool compressed = true;
        size_t i = kMarker;
        while (i < n) {
            if (p[i] == valueformat::kCompressedToggle) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                out.push_back(char16_t(p[i]));
                ++i;
            } else {
                if (i + 1 >= n) break;  // a lone last byte carries no character
                out.push_back(char16_t(loadLE16(p + i)));
                i += valueformat::kCharSize;
            }
        }
        return;
    }
    out.resize(n / valueformat::kCharSize);
    if (!out.empty())
        std::memcpy(out.data(), p, out.size() * valueformat::kCharSize);  // UTF-16LE host
}

std::vector<uint8_t> encodeText(std::u16string_view t, bool compressible) {
    bool compress = compressible && t.size() > valueformat::kCompressedMinChars &&
                    t.size() <= valueformat::kCompressedMaxChars;
    if (compress)
        for (char16_t c : t)
            if (c == valueformat::kCompressedToggle || c > valueformat::kCompressedMaxChar) {
                compress = false;
                break;
            }
    std::vector<uint8_t> out;
    if (compress) {
        out.reserve(t.size() + sizeof valueformat::kCompressedMarker);
        out.insert(out.end(), std::begin(valueformat::kCompressedMarker),
                   std::end(valueformat::kCompressedMarker));
        for (char16_t c : t)
            out.push_back(uint8_t(c));
    } else {
        out.resize(t.size() * valueformat::kCharSize);
        for (size_t i = 0; i < t.size(); ++i)
            storeLE16(out.data() + valueformat::kCharSize * i, uint16_t(t[i]));
    }
    return out;
}

}  // namespace jet
