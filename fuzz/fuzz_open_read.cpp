// libFuzzer target over the engine's open-and-read path: the input is a whole database file.
// Opening it, listing the catalog, decoding every user table's definition and scanning all of
// its rows must either succeed or throw jet::Error. Anything else (another exception, a crash,
// a sanitizer report, a hang, a huge allocation) is a finding.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "jet/Database.h"
#include "jet/Error.h"

namespace {

// Keeps the values read observable, so the optimiser cannot drop the reads.
volatile size_t gSink = 0;

// The engine reads files by path, so each input goes through one file per process, in tmpfs
// when there is one.
const std::string& inputPath() {
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/tolvarin-fuzz-" + std::to_string(getpid()) + ".mdb";
    }();
    return path;
}

void removeInput() {
    std::remove(inputPath().c_str());
}

bool writeInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(inputPath().c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Forces every value to be materialised, so a lazily wrong one still trips the sanitizers.
size_t touch(const jet::Value& value) {
    return std::visit(
        [](const auto& v) -> size_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::u16string> || std::is_same_v<T, jet::Bytes>) {
                size_t s = v.size();
                for (auto c : v)
                    s += static_cast<size_t>(c);
                return s;
            } else {
                return sizeof(T);
            }
        },
        value);
}

void readEverything(const std::string& path) {
    jet::OpenOptions options;
    options.readOnly = true;
    auto db = jet::Database::open(path, options);
    (void)db->defaultSortOrder();
    size_t sink = db->catalog().size();
    for (const auto& entry : db->userTables()) {
        try {
            jet::Table def = db->tableAt(static_cast<uint32_t>(entry.id), entry.name);
            db->scan(def, [&](jet::RowId, std::vector<jet::Value>& values) {
                for (const auto& v : values)
                    sink += touch(v);
                return true;
            });
        } catch (const jet::Error&) {
            // One broken table must not hide faults in the next one.
        }
    }
    gSink = gSink + sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeInput(data, size)) {
        std::fprintf(stderr, "fuzz_open_read: cannot write %s\n", inputPath().c_str());
        std::abort();
    }
    try {
        readEverything(inputPath());
    } catch (const jet::Error&) {
        // A clear refusal is the expected answer to a damaged file.
    }
    // libFuzzer may leave without running atexit handlers; a finding keeps its input anyway.
    removeInput();
    return 0;
}
