#include "jet/index/GeneralLegacy.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "jet/format/Bytes.h"
#include "jet/format/TextKeyFormat.h"
#include "jet/index/IndexKey.h"

namespace jet {

namespace {

struct CodeRun {
    uint16_t first;
    GeneralLegacyKind kind;
    uint8_t size;
    uint32_t value;  // big-endian value bytes of `first`
    uint8_t step;    // value increment per following code unit
    uint8_t extraSize;
    uint16_t extra;
    uint8_t crazy;
};

constexpr GeneralLegacyKind X = GeneralLegacyKind::Ignored;
constexpr GeneralLegacyKind S = GeneralLegacyKind::Simple;
constexpr GeneralLegacyKind I = GeneralLegacyKind::International;
constexpr GeneralLegacyKind U = GeneralLegacyKind::Unprintable;
constexpr GeneralLegacyKind P = GeneralLegacyKind::UnprintableExt;
constexpr GeneralLegacyKind Z = GeneralLegacyKind::InternationalExt;

constexpr CodeRun kRuns[] = {
#include "jet/index/GeneralLegacyCodes.inc"
};
constexpr size_t kRunCount = std::size(kRuns);

// First run of each block of 256 code units, so a lookup searches only a few runs.
constexpr std::array<uint16_t, 257> makeBlockStarts() {
    std::array<uint16_t, 257> starts{};
    size_t run = 0;
    for (uint32_t block = 0; block < 256; ++block) {
        const uint32_t unit = block << 8;
        while (run + 1 < kRunCount && kRuns[run + 1].first <= unit)
            ++run;
        starts[block] = uint16_t(run);
    }
    starts[256] = uint16_t(kRunCount - 1);
    return starts;
}
constexpr std::array<uint16_t, 257> kBlockStarts = makeBlockStarts();

static_assert(kRuns[0].first == 0, "the code runs must start at U+0000");

bool hasInlineBytes(GeneralLegacyKind kind) {
    return kind == GeneralLegacyKind::Simple || kind == GeneralLegacyKind::International ||
           kind == GeneralLegacyKind::InternationalExt;
}

// The bytes that are a whole sort unit by themselves: those of every one-byte inline code
// (letters, digits, most punctuation). Any other byte of an inline code starts a unit of two
// bytes (a script or variant byte and its weight). Read this way, the codes of the table split
// into units without a remainder, and the characters with several units are exactly the
// ligatures and digraphs (ß, æ, þ, œ, ĳ, ǆ, ǉ, ǌ, ǣ, ǳ, ǽ, ﬀ-ﬆ, the Hebrew double letters).
constexpr std::array<bool, 256> makeUnitBytes() {
    std::array<bool, 256> one{};
    for (size_t r = 0; r < kRunCount; ++r) {
        const CodeRun& run = kRuns[r];
        const bool inlineKind = run.kind == GeneralLegacyKind::Simple ||
                                run.kind == GeneralLegacyKind::International ||
                                run.kind == GeneralLegacyKind::InternationalExt;
        if (!inlineKind || run.size != 1) continue;
        const uint32_t end = r + 1 < kRunCount ? kRuns[r + 1].first : 0x10000;
        for (uint32_t u = run.first; u < end; ++u) {
            const uint32_t value = run.value + (u - run.first) * run.step;
            if (value < 256) one[value] = true;
            if (run.step == 0) break;
        }
    }
    return one;
}
constexpr std::array<bool, 256> kUnitBytes = makeUnitBytes();

uint8_t unitsOf(const uint8_t* bytes, uint8_t size) {
    uint8_t units = 0;
    for (uint8_t i = 0; i < size; i = uint8_t(i + (kUnitBytes[bytes[i]] ? 1 : 2)))
        ++units;
    return units;
}

using namespace textkey;

bool isSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// The pieces of one text key collected while walking the characters.
class TextKeyBuilder {
public:
    explicit TextKeyBuilder(std::vector<uint8_t>& out) : key_(out) {}

    void add(const GeneralLegacyCode& code) {
        const uint32_t position = position_;  // position of this character's inline bytes
        // Access counts a character's sort units as positions only while the extra section has
        // not begun: ß is two positions in "Nuß-" and "großmä", one in a value whose accents
        // start before it. From then on every character is one position.
        const uint32_t positions = extraUsed_ ? 1 : code.units;
        switch (code.kind) {
            case GeneralLegacyKind::Ignored:
                return;
            case GeneralLegacyKind::Simple:
                appendInline(code, positions);
                return;
            case GeneralLegacyKind::International:
                appendInline(code, positions);
                addExtra(position, code.extra, code.extraSize, positions);
                return;
            case GeneralLegacyKind::InternationalExt:
                appendInline(code, positions);
                if (code.extraSize > 0) addExtra(position, code.extra, code.extraSize, positions);
                crazy_.push_back(code.crazy);
                return;
            case GeneralLegacyKind::Unprintable:
                addUnprintable(position, code.bytes, code.size);
                return;
            case GeneralLegacyKind::UnprintableExt:
                if (code.bytes[0] != 0) addModifier(position, code.bytes[0]);
                return;
        }
    }

    void finish() {
        key_.push_back(kEndText);
        while (!extra_.empty() && extra_.back() <= kExtraPlaceholder)
            extra_.pop_back();
        if (extra_.empty() && unprintable_.empty() && crazy_.empty()) return;
        key_.insert(key_.end(), extra_.begin(), extra_.end());
        if (crazy_.empty() && unprintable_.empty()) return;
        key_.push_back(kEndText);
        key_.push_back(kEndText);
        if (!crazy_.empty()) {
            appendCrazyCodes();
            if (!unprintable_.empty()) key_.push_back(kCrazyUnprintableSuffix);
        }
        if (!unprintable_.empty()) {
            key_.push_back(kEndText);
            key_.insert(key_.end(), unprintable_.begin(), unprintable_.end());
        }
    }

private:
    void appendInline(const GeneralLegacyCode& code, uint32_t positions) {
        key_.insert(key_.end(), code.bytes, code.bytes + code.size);
        position_ += positions;
    }

    // Positions between the last described one and this one get a placeholder.
    void fillExtraTo(uint32_t position) {
        extraUsed_ = true;
        if (extraChars_ < position) {
            extra_.insert(extra_.end(), position - extraChars_, kExtraPlaceholder);
            extraChars_ = position;
        }
    }

    // The extra bytes describe as many positions as the character took.
    void addExtra(uint32_t position, const uint8_t* bytes, uint8_t size, uint32_t positions) {
        fillExtraTo(position);
        extra_.insert(extra_.end(), bytes, bytes + size);
        extraChars_ += positions;
    }

    void addModifier(uint32_t position, uint8_t modifier) {
        fillExtraTo(position);
        if (!extra_.empty()) {
            extra_.back() = uint8_t(extra_.back() + modifier);
        } else {
            extra_.push_back(modifier);
            extraPrefix_ = 1;
        }
    }

    void addUnprintable(uint32_t position, const uint8_t* bytes, uint8_t size) {
        // The offset counts extra bytes, including those of positions not yet described,
        // but not a leading modifier.
        const uint32_t offset =
            extraUsed_ ? uint32_t(extra_.size()) + (position - extraChars_) - extraPrefix_
                       : position;
        const uint16_t tag =
            uint16_t((kUnprintableBase + kUnprintableStep * offset) | kUnprintableFlag);
        appendBE16(unprintable_, tag);
        unprintable_.push_back(kUnprintableMidfix);
        unprintable_.insert(unprintable_.end(), bytes, bytes + size);
    }

    void appendCrazyCodes() {
        size_t count = crazy_.size();
        while (count > 0 && crazy_[count - 1] == kCrazyTrimmed)
            --count;
        for (size_t i = 0; i < count; i += 3) {
            uint8_t byte = kCrazyStart;
            for (size_t k = 0; k < 3 && i + k < count; ++k)
                byte |= uint8_t(crazy_[i + k] << (4 - 2 * k));
            key_.push_back(byte);
        }
        key_.insert(key_.end(), std::begin(kCrazySuffix), std::end(kCrazySuffix));
    }

    std::vector<uint8_t>& key_;
    uint32_t position_ = 0;
    std::vector<uint8_t> extra_;
    uint32_t extraChars_ = 0;
    uint32_t extraPrefix_ = 0;
    bool extraUsed_ = false;
    std::vector<uint8_t> unprintable_;
    std::vector<uint8_t> crazy_;
};

}  // namespace

GeneralLegacyCode generalLegacyCode(char16_t unit) {
    const uint32_t block = unit >> 8;
    const CodeRun* begin = kRuns + kBlockStarts[block];
    const CodeRun* end = kRuns + kBlockStarts[block + 1] + 1;
    const CodeRun* run =
        std::upper_bound(begin, end, unit,
                         [](char16_t u, const CodeRun& r) { return u < r.first; }) -
        1;
    GeneralLegacyCode code;
    if (isSurrogate(unit)) return code;
    code.kind = run->kind;
    code.size = run->size;
    const uint32_t value = run->value + uint32_t(unit - run->first) * run->step;
    for (uint8_t i = 0; i < code.size; ++i)
        code.bytes[i] = uint8_t(value >> (8 * (code.size - 1 - i)));
    code.extraSize = run->extraSize;
    for (uint8_t i = 0; i < code.extraSize; ++i)
        code.extra[i] = uint8_t(run->extra >> (8 * (code.extraSize - 1 - i)));
    code.crazy = run->crazy;
    if (hasInlineBytes(code.kind)) code.units = unitsOf(code.bytes, code.size);
    return code;
}

std::vector<uint8_t> encodeGeneralLegacyText(std::u16string_view text, bool ascending) {
    // Only the first 255 code units count, and trailing spaces never do.
    text = text.substr(0, std::min(text.size(), kMaxIndexedUnits));
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);

    std::vector<uint8_t> key;
    key.reserve(text.size() * 2 + 2);
    TextKeyBuilder builder(key);
    for (char16_t unit : text)
        builder.add(generalLegacyCode(unit));
    builder.finish();
    if (!ascending) {
        key.push_back(kEndValue);
        for (uint8_t& b : key)
            b = uint8_t(~b);
    }
    key.push_back(kEndValue);
    return key;
}

}  // namespace jet
