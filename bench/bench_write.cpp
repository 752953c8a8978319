// bench_write: the time to store one changed article (update + flush to disk) and to delete
// one entry in a 50,000-entry dictionary; median and 90th percentile of many single changes.
//   bench_write [FOLDER] [ENTRIES] [CHANGES]     FOLDER defaults to the temporary folder
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "jet/create/Creator.h"

namespace {

using Clock = std::chrono::steady_clock;

std::u16string articleText(size_t seed, size_t length) {
    static const char16_t* kWords[] = {u"кыл ", u"ӝуч ", u"дорога, ", u"вода ", u"\r\n2) "};
    std::u16string s = u"сущ. ";
    for (size_t i = seed; s.size() < length; i = i * 7 + 3)
        s += kWords[i % 5];
    s.resize(length);
    return s;
}

void report(const char* what, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s median %.3f ms   p90 %.3f ms   (%zu runs)\n", what, ms[ms.size() / 2],
                ms[ms.size() * 9 / 10], ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const size_t entries = argc > 2 ? std::stoul(argv[2]) : 50000;
    const size_t changes = argc > 3 ? std::stoul(argv[3]) : 200;
    const std::string path = (folder / "bench_write.vrk").string();
    try {
        size_t next = 0;
        jet::CreateOptions overwrite;
        overwrite.overwrite = true;
        jet::createDatabase(
            path, {dictionary::newTable()}, {[&](std::vector<jet::Value>& row) {
                if (next >= entries) return false;
                ++next;
                row = {jet::Null{}, u"кыл" + std::u16string(1, char16_t(u'а' + next % 32)),
                       std::u16string(u"слово"), articleText(next, 200 + next * 37 % 1800)};
                return true;
            }},
            overwrite);
        auto db = jet::Database::open(path);
        const jet::Table def = db->table(dictionary::kTable);
        std::map<int32_t, std::pair<jet::RowId, std::vector<jet::Value>>> rows;
        db->scan(def, [&](jet::RowId id, std::vector<jet::Value>& v) {
            rows[std::get<int32_t>(v[dictionary::kCodeAt])] = {id, v};
            return true;
        });
        std::vector<double> update, remove;
        for (size_t i = 0; i < changes; ++i) {
            auto& [id, row] = rows.at(int32_t(1 + i * 131 % entries));
            jet::Value article = articleText(i + 5, 300 + i * 53 % 3000);
            auto t0 = Clock::now();
            db->updateRow(def, id, row, {{dictionary::kMemoAt, article}});
            update.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            row[dictionary::kMemoAt] = article;
        }
        for (size_t i = 0; i < changes; ++i) {
            auto it = rows.find(int32_t(entries - i * 97 % entries));
            if (it == rows.end()) continue;
            auto t0 = Clock::now();
            db->deleteRow(def, it->second.first, it->second.second);
            remove.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            rows.erase(it);
        }
        std::printf("%zu entries, %s\n", entries, path.c_str());
        report("store one changed article:", update);
        report("delete one entry:", remove);
    } catch (const jet::Error& e) {
        std::fprintf(stderr, "bench_write: %s\n", e.what());
        return 1;
    }
    fs::remove(path);
    return 0;
}
