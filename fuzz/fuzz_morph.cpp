// libFuzzer target over the analyser's loader and one analysis: a compiled grammar is opened,
// the analyser made ready and one word read in both spellings. Each must succeed or throw
// morph::Error; anything else (another exception, a crash, a sanitizer report, a hang, a huge
// allocation) is a finding.
//
// An input is a word, a line break and what the grammar is:
//   F FILE                the whole compiled file, its checksum compared;
//   S FILE                the same, the checksum not compared (as if made to fit it);
//   P FLAGS PATCH...      the real grammar (TOLVARIN_FUZZ_GRAMMAR, else the build's) with
//                         changes: each PATCH is a place (4 bytes, little-endian, taken modulo
//                         the file's size), a length (1 byte, at most 8) and that many bytes.
//                         FLAGS bit 0: compare the checksum.
// A compiled file alone (the seeds) is read as F with the word гуртъёсазы.
// The mutator below changes the grammar part as a person damaging the file would: fields of the
// records set to extremes, lists and strings stretched, the checksum made to fit most of the
// time; the word is changed now and then.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/GrammarDamage.h"
#include "morph/Analyzer.h"
#include "morph/MorphError.h"
#include "morph/format/Checksum.h"
#include "morph/format/CompiledFile.h"
#include "morph/format/Layout.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

using morph::format::CompiledFile;
namespace fmt = morph::format;

constexpr size_t kMaxWord = 200;
constexpr size_t kMaxPatches = 64;

const char* const kWords[] = {"гуртъёсазы", "лыдӟиськомы",    "мынӥсько",   "пыриськисьёсызлэн",
                              "ӟеч-а",      "дышетскисьёслы", "Ижкарысь",   "абдранэз",
                              "уг",         "синмын",         "гуртъесазы", "вуыны"};

using grammardamage::Section;

// The real grammar, read once, and its sections; changed in place for each input and put back.
struct Base {
    std::string bytes;
    std::vector<Section> sections;
};

Base& base() {
    static Base b = [] {
        Base out;
        const char* path = std::getenv("TOLVARIN_FUZZ_GRAMMAR");
        std::ifstream in(path && *path ? path : TOLVARIN_MORPH_FILE, std::ios::binary);
        out.bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (out.bytes.size() < sizeof(fmt::Header)) {
            out.bytes.clear();
            return out;
        }
        out.sections = grammardamage::sections(out.bytes);
        return out;
    }();
    return b;
}

volatile size_t gSink = 0;
double gSlowest = 0;

void analyse(const CompiledFile::Checksum checksum, std::string_view file,
             const std::string& word) {
    try {
        morph::Analyzer a =
            morph::Analyzer::fromFile(CompiledFile::fromBytes(file, "fuzz.morph", checksum));
        for (morph::Spelling s : {morph::Spelling::Strict, morph::Spelling::NoDiacritics}) {
            auto start = std::chrono::steady_clock::now();
            try {
                morph::Analysis x = a.analyze(word, s);
                gSink = gSink + x.readings.size() + x.parts.size();
                for (const morph::Reading& r : x.readings)
                    gSink = gSink + r.lemma.size() + r.gloss.size() + r.tags.size();
            } catch (const morph::Error&) {
                // A word the damaged file cannot read: refused, as it must be.
            }
            double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            if (ms > gSlowest) {
                gSlowest = ms;
                std::fprintf(stderr, "fuzz_morph: slowest word so far %.2f ms\n", ms);
            }
        }
    } catch (const morph::Error&) {
        // The file refused when it opens.
    }
}

struct Input {
    std::string word;
    char kind = 0;
    std::string_view rest;
};

bool split(const uint8_t* data, size_t size, Input& in) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    if (all.starts_with(std::string_view(fmt::kMagic, sizeof fmt::kMagic))) {
        // A compiled file as it stands (the seeds): the first word of the list on it.
        in.word = kWords[0];
        in.kind = 'F';
        in.rest = all;
        return true;
    }
    size_t eol = all.find('\n');
    if (eol == std::string_view::npos || eol > kMaxWord || eol + 1 >= all.size()) return false;
    in.word.assign(all.substr(0, eol));
    in.kind = all[eol + 1];
    in.rest = all.substr(eol + 2);
    return true;
}

uint32_t le32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void runPatched(std::string_view rest, const std::string& word) {
    Base& b = base();
    if (b.bytes.empty() || rest.empty()) return;
    const bool compare = rest[0] & 1;
    rest.remove_prefix(1);
    struct Saved {
        size_t at;
        std::string old;
    };
    std::vector<Saved> saved;
    while (rest.size() >= 5 && saved.size() < kMaxPatches) {
        size_t at = le32(rest.data()) % b.bytes.size();
        size_t length = std::min<size_t>(uint8_t(rest[4]) % 9, rest.size() - 5);
        length = std::min(length, b.bytes.size() - at);
        saved.push_back({at, b.bytes.substr(at, length)});
        std::memcpy(b.bytes.data() + at, rest.data() + 5, length);
        rest.remove_prefix(5 + length);
    }
    analyse(compare ? CompiledFile::Checksum::Compare : CompiledFile::Checksum::Skip, b.bytes,
            word);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        std::memcpy(b.bytes.data() + it->at, it->old.data(), it->old.size());
}

// ---- the mutator ----

void appendPatch(std::string& out, uint32_t at, uint64_t value, size_t width) {
    out.append(reinterpret_cast<const char*>(&at), 4);
    out.push_back(char(width));
    out.append(reinterpret_cast<const char*>(&value), width);
}

// A record field of the real grammar set to an extreme, another record's value, or at random.
void structuredPatch(std::string& patches, std::mt19937_64& random) {
    Base& b = base();
    if (b.sections.empty()) return;
    if (random() % 16 == 0) {
        // The header and the section table.
        uint32_t at = uint32_t(random() % (sizeof(fmt::Header) + b.sections.size() * 24));
        appendPatch(patches, at & ~3u, random() % 4 ? random() % 4096 : random(), 4);
        return;
    }
    const Section& s = b.sections[random() % b.sections.size()];
    if (s.size < s.recordSize || s.size == 0) return;
    uint64_t records = s.size / s.recordSize;
    uint64_t record =
        random() % 2 ? random() % std::min<uint64_t>(records, 256) : random() % records;
    size_t width = s.recordSize >= 4 ? (random() % 3 ? 4 : 2) : s.recordSize;
    uint64_t at = s.offset + record * s.recordSize;
    if (s.recordSize > width) at += (random() % (s.recordSize / width)) * width;
    const uint64_t value = grammardamage::damagedValue(random, b.bytes, s, at, width, records);
    appendPatch(patches, uint32_t(at), value, width);
}

// libFuzzer's own mutations of s, which may grow up to cap bytes.
void mutateBytes(std::string& s, size_t cap) {
    if (cap == 0) return;
    size_t had = std::min(s.size(), cap);
    s.resize(std::max(cap, had));
    s.resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(s.data()), had, s.size()));
}

size_t store(uint8_t* data, size_t maxSize, const std::string& out) {
    if (out.size() > maxSize) return 0;
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in;
    if (!split(data, size, in)) return 0;
    if (in.kind == 'F')
        analyse(CompiledFile::Checksum::Compare, in.rest, in.word);
    else if (in.kind == 'S')
        analyse(CompiledFile::Checksum::Skip, in.rest, in.word);
    else if (in.kind == 'P')
        runPatched(in.rest, in.word);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    std::mt19937_64 random(seed);
    Input in;
    if (!split(data, size, in)) {
        // Something of no form at all: a patched real grammar, to start from.
        std::string out = std::string(kWords[random() % 12]) + "\nP";
        out.push_back(char(random() % 8 == 0));
        structuredPatch(out, random);
        return store(data, maxSize, out);
    }
    if (random() % 10 == 0) {
        // Another word: one of the list, or this one changed.
        if (random() % 2) {
            in.word = kWords[random() % 12];
        } else {
            mutateBytes(in.word, kMaxWord);
            for (char& c : in.word)
                if (c == '\n') c = ' ';
        }
    }
    std::string out = in.word + '\n' + in.kind;
    std::string rest(in.rest);
    const size_t room = maxSize > out.size() ? maxSize - out.size() : 0;
    if (in.kind == 'P') {
        if (rest.empty()) rest.push_back(0);
        if (random() % 3) {
            std::string patches = rest.substr(1);
            // Keep some, add one.
            if (patches.size() > 13 * 16 && random() % 2) patches.clear();
            structuredPatch(patches, random);
            rest = rest.substr(0, 1) + patches;
            if (random() % 16 == 0) rest[0] ^= 1;
        } else {
            mutateBytes(rest, std::min(room, rest.size() + 64));
        }
    } else {
        mutateBytes(rest, std::min(room, rest.size() + 64));
        // Most of the time the damage fits the checksum, so the checks behind it are reached.
        if (in.kind == 'F' && rest.size() >= sizeof(fmt::Header) && random() % 8) {
            fmt::Header h;
            std::memcpy(&h, rest.data(), sizeof h);
            if (random() % 2) h.fileSize = rest.size();
            std::memcpy(rest.data(), &h, sizeof h);
            fmt::sealChecksum(rest);
        }
    }
    return store(data, maxSize, out + rest);
}
