// The entry table's filters as the search pages apply them on every keystroke: filter off,
// criterion set, filter on, then the first match read by the bound controls. The table is
// built from generated rows straight in memory (no file), the way the table holds a
// dictionary once it is open.
//
//   bench_filters [--benchmark_filter=...]
//
// BM_PrefixFilter/N and BM_SubstringFilter/N time one application over N entries;
// BM_OpenTable/N times reading N entries into the table and reports the memory it holds
// (table_MB) against the text it holds (text_MB).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/Criteria.h"
#include "data/EntryTableSettings.h"
#include "dictionary/Schema.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADOTable.h"
#include "platform/db/TDataSource.h"
#include "platform/db/TField.h"
#include "platform/db/TFieldDataLink.h"

namespace {

// SplitMix64: the same rows on every machine.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t state() const { return state_; }
    uint32_t below(uint32_t n) {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return uint32_t(((z >> 32) * n) >> 32);
    }

private:
    uint64_t state_;
};

const std::vector<std::u16string> kSyllables = {
    u"кы", u"ка", u"ку", u"ко", u"ма", u"му", u"ми", u"та", u"ты", u"ту", u"со", u"сы", u"ла",
    u"лы", u"бу", u"бе", u"ӝу", u"ӟе", u"ӵи", u"пи", u"пу", u"ва", u"вы", u"но", u"ны", u"ар",
    u"ыр", u"ӧр", u"ӥл", u"эн", u"ус", u"ос", u"ре", u"ги", u"дэ", u"шу", u"чы", u"зо", u"жо"};
const std::vector<std::u16string> kRussian = {
    u"дом",     u"вода",  u"язык",   u"слово",   u"хороший",  u"говорить",  u"идти",   u"большой",
    u"земля",   u"рука",  u"голова", u"лес",     u"поле",     u"река",      u"работа", u"день",
    u"ночь",    u"время", u"город",  u"деревня", u"домашний", u"бездомный", u"путь",   u"дорога",
    u"зелёный", u"белый", u"чёрный", u"сказать", u"писать",   u"читать",    u"мать",   u"отец",
    u"сын",     u"дочь",  u"брат",   u"сестра",  u"птица",    u"рыба",      u"зверь",  u"огонь",
    u"снег",    u"дождь", u"ветер",  u"небо",    u"солнце",   u"луна",      u"звезда", u"камень"};
const std::vector<std::u16string> kParts = {u"сущ.", u"гл.", u"прил.", u"нареч.", u"мест."};

struct Entry {
    std::u16string udm, rus, memo;
};

Entry makeEntry(Rng& rng) {
    Entry e;
    for (uint32_t i = 0, n = 2 + rng.below(3); i < n; ++i)
        e.udm += kSyllables[rng.below(uint32_t(kSyllables.size()))];
    for (uint32_t i = 0, n = 1 + rng.below(3); i < n; ++i) {
        if (i) e.rus += u", ";
        e.rus += kRussian[rng.below(uint32_t(kRussian.size()))];
    }
    e.memo = e.udm + u" " + kParts[rng.below(uint32_t(kParts.size()))] + u" 1) " + e.rus;
    for (uint32_t i = 0, n = 1 + rng.below(3); i < n; ++i)
        e.memo += u"; " + kRussian[rng.below(uint32_t(kRussian.size()))] + u" " +
                  kRussian[rng.below(uint32_t(kRussian.size()))];
    return e;
}

// The dictionary table, generated as the table reads it. An entry asked for by its id (the
// article, which the table reads on demand) is made again from the generator's state at the
// start of its group of 32, noted by the scan.
class GeneratedSource : public db::RecordSource {
public:
    explicit GeneratedSource(size_t rows) : rows_(rows) {}
    std::vector<db::ColumnInfo> columns() const override {
        using namespace dictionary;
        return {{kCode, jet::ColumnType::Long, 0, false, false, true},
                {kUdm, jet::ColumnType::Text, kTextLength, false, true, false},
                {kRus, jet::ColumnType::Text, kTextLength, false, true, false},
                {kMemo, jet::ColumnType::Memo, 0, false, true, false}};
    }
    bool updatable() const override { return false; }
    void scan(const RowVisitor& visit) const override {
        Rng rng(42);
        std::vector<jet::Value> values(dictionary::kColumnCount);
        groupStates_.clear();
        for (size_t i = 0; i < rows_; ++i) {
            if (i % kGroup == 0) groupStates_.push_back(rng.state());
            Entry e = makeEntry(rng);
            values[dictionary::kCodeAt] = int32_t(i + 1);
            values[dictionary::kUdmAt] = std::move(e.udm);
            values[dictionary::kRusAt] = std::move(e.rus);
            values[dictionary::kMemoAt] = std::move(e.memo);
            if (!visit(jet::RowId{uint32_t(i / kGroup + 1), uint8_t(i % kGroup)}, values)) return;
        }
    }
    bool readRow(jet::RowId id, const std::vector<bool>&,
                 std::vector<jet::Value>& values) const override {
        const size_t group = id.page - 1;
        if (id.page == 0 || group >= groupStates_.size()) return false;
        Rng rng(groupStates_[group]);
        Entry e;
        for (size_t k = 0; k <= id.slot; ++k)
            e = makeEntry(rng);
        values = {int32_t(group * kGroup + id.slot + 1), std::move(e.udm), std::move(e.rus),
                  std::move(e.memo)};
        return true;
    }
    jet::RowId insertRow(std::vector<jet::Value>&) override { return {}; }
    void updateRow(jet::RowId, const std::vector<jet::Value>&,
                   const std::vector<std::pair<size_t, jet::Value>>&) override {}
    void deleteRow(jet::RowId, const std::vector<jet::Value>&) override {}

private:
    static constexpr size_t kGroup = 32;
    size_t rows_;
    mutable std::vector<uint64_t> groupStates_;
};

class GeneratedStore : public db::DataStore {
public:
    explicit GeneratedStore(size_t rows) : rows_(rows) {}
    std::unique_ptr<db::RecordSource> openTable(std::u16string_view) override {
        return std::make_unique<GeneratedSource>(rows_);
    }

private:
    size_t rows_;
};

// A grid's link: it reads the rows of its window on every change, as a repaint does.
class GridLink : public db::TDataLink {
public:
    size_t chars = 0;

protected:
    void DataSetChanged() override {
        for (int row = 0; row < RecordCount(); ++row)
            chars += RecordText(row, 1).size();
    }
};

// ADOConnection1, ADOTable1 and DataSource1 with a grid and an article memo bound.
struct Dictionary {
    db::TADOConnection connection{"ADOConnection1"};
    db::TADOTable table{"ADOTable1"};
    db::TDataSource source{"DataSource1"};
    GridLink grid;
    db::TFieldDataLink memo;
    std::u16string memoText;

    // Opened unless `open` is false (then Open() is left to the caller).
    explicit Dictionary(size_t rows, bool open = true) {
        table.BeginLoading();  // settings only stored
        connection.setStoreOpener(
            [rows](const db::StoreOptions&) { return std::make_unique<GeneratedStore>(rows); });
        connection.setConnectionString(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=memory;");
        data::applyEntryTableSettings(table, connection);
        data::applyDataSourceSettings(source, table);
        grid.setDataSource(&source);
        grid.setBufferCount(38);
        memo.setFieldName(dictionary::kMemo);
        memo.onDataChange = [this] { memoText = memo.Field() ? memo.Field()->AsString() : u""; };
        memo.setDataSource(&source);
        if (open) table.Open();
    }
};

Dictionary& dictionary(size_t rows) {
    static std::map<size_t, std::unique_ptr<Dictionary>> cache;
    auto& slot = cache[rows];
    if (!slot) slot = std::make_unique<Dictionary>(rows);
    return *slot;
}

// One keystroke's worth: off, criterion, on, and the headword label read afterwards.
void applyCriterion(benchmark::State& state, const std::u16string& criterion) {
    Dictionary& d = dictionary(size_t(state.range(0)));
    size_t matches = 0;
    for (auto _ : state) {
        d.table.setFiltered(false);
        d.table.setFilter(criterion);
        d.table.setFiltered(true);
        benchmark::DoNotOptimize(d.table.FieldByName(dictionary::kUdmAsAsked).AsString());
        matches = size_t(d.table.RecordCount());
    }
    state.counters["matches"] = double(matches);
}

void BM_PrefixFilter(benchmark::State& state) {
    applyCriterion(state, data::prefixCriterion(u"кыл"));
}

void BM_SubstringFilter(benchmark::State& state) {
    applyCriterion(state, data::substringCriterion(u"дом"));
}

// Bytes the allocator has handed out, large blocks (mapped on their own) included.
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_OpenTable(benchmark::State& state) {
    const size_t rows = size_t(state.range(0));
    size_t held = 0, text = 0, heap = 0;
    for (auto _ : state) {
        Dictionary d(rows, false);
        const size_t before = heapInUse();
        d.table.Open();
        heap = heapInUse() - before;
        held = d.table.MemoryBytes();
        text = d.table.TextBytes();
    }
    state.counters["table_MB"] = double(held) / 1e6;
    state.counters["heap_MB"] = double(heap) / 1e6;
    state.counters["text_MB"] = double(text) / 1e6;
    state.counters["limit_MB"] = (1.5 * double(text) + 20e6) / 1e6;
}

}  // namespace

BENCHMARK(BM_PrefixFilter)->Arg(50000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubstringFilter)->Arg(50000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTable)->Arg(50000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
