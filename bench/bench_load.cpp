// Load benchmark: opens a Jet file and reads every row of one table through Database::scan, as
// the program does at start-up. Every value is folded into a checksum so that no decoding
// can be skipped.
//
//   bench_load FILE [TABLE]      (TABLE defaults to the dictionary's table)

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <type_traits>
#include <variant>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "text/Utf8.h"

namespace {

struct Checksum {
    uint64_t sum = 0;
    uint64_t chars = 0;

    void mix(uint64_t v) { sum = (sum ^ v) * 0x100000001B3ull; }

    void operator()(const jet::Value& value) {
        std::visit(
            [this](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // Text is already decoded in full by the engine; its length and ends are
                // enough to keep the work observable without timing our own loop.
                if constexpr (std::is_same_v<T, std::u16string> || std::is_same_v<T, jet::Bytes>) {
                    uint64_t ends = v.empty() ? 0 : uint64_t(v.front()) << 16 | v.back();
                    if constexpr (std::is_same_v<T, std::u16string>) chars += v.size();
                    mix(ends ^ v.size());
                } else if constexpr (std::is_integral_v<T>) {
                    mix(static_cast<uint64_t>(v));
                } else if constexpr (std::is_floating_point_v<T>) {
                    mix(std::bit_cast<uint64_t>(static_cast<double>(v)));
                } else {
                    mix(sizeof(T));
                }
            },
            value);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_load FILE [TABLE]\n");
        return 2;
    }
    std::string tableName = argc == 3 ? argv[2] : text::toUtf8(dictionary::kTable);
    auto name = text::toUtf16(tableName);
    if (!name) {
        std::fprintf(stderr, "bench_load: the table name is not valid UTF-8\n");
        return 2;
    }

    using Clock = std::chrono::steady_clock;
    try {
        auto start = Clock::now();
        jet::OpenOptions options;
        options.readOnly = true;
        auto db = jet::Database::open(argv[1], options);
        jet::Table def = db->table(*name);
        auto opened = Clock::now();

        uint64_t rows = 0;
        Checksum check;
        db->scan(def, [&](jet::RowId, std::vector<jet::Value>& values) {
            for (const auto& v : values)
                check(v);
            ++rows;
            return true;
        });
        auto done = Clock::now();

        auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
        std::printf("%s: %llu rows, %llu characters in %.3f s (open %.3f s), checksum %016llx\n",
                    tableName.c_str(), static_cast<unsigned long long>(rows),
                    static_cast<unsigned long long>(check.chars), seconds(done - start),
                    seconds(opened - start), static_cast<unsigned long long>(check.sum));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_load: %s\n", e.what());
        return 1;
    }
    return 0;
}
