#include "jet/index/IndexWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/Error.h"
#include "jet/format/Bytes.h"
#include "jet/index/IndexPage.h"
#include "jet/index/IndexTree.h"
#include "jet/pager/HeaderMask.h"
#include "jet/pager/PageAllocator.h"
#include "jet/pager/PageFile.h"
#include "jet/pager/Transaction.h"
#include "jet/pager/UsageMap.h"
#include "tests/support/TestSupport.h"

using namespace jet;
using testsupport::TempDir;

namespace {

constexpr uint32_t kTdefPage = 9;  // the owner every index page names
constexpr uint32_t kRootPage = 2;
constexpr uint32_t kFreeMap = 1 << 8 | 0;   // page 1 row 0
constexpr uint32_t kOwnedMap = 1 << 8 | 1;  // page 1 row 1
// Inline maps (type, start page, bitmap). The owned map has the usual 512-page window, which
// big trees outgrow; the global map covers every page the tests make.
constexpr size_t kOwnedMapRow = 5 + 64;
constexpr size_t kFreeMapRow = 5 + 256;

struct EntryLess {
    bool operator()(const IndexEntry& a, const IndexEntry& b) const {
        return compareEntries(a, b) < 0;
    }
};
using EntrySet = std::set<IndexEntry, EntryLess>;

void putMapRow(uint8_t* row, uint32_t firstSet, uint32_t lastSet) {
    row[0] = 0;  // inline, window starting at page 0
    for (uint32_t p = firstSet; p <= lastSet; ++p)
        row[5 + p / 8] |= uint8_t(1u << (p % 8));
}

IndexPage emptyRoot() {
    IndexPage root;
    root.tdefPage = kTdefPage;
    return root;
}

// The header; a data page holding the global free-pages map (row 0) and the index's
// owned-pages map (row 1); then the pages of the index tree, its root first.
std::string makeFile(const TempDir& dir, const std::vector<IndexPage>& tree = {emptyRoot()}) {
    const uint32_t pages = kRootPage + uint32_t(tree.size());
    std::vector<uint8_t> bytes(size_t(pages) * kPageSize, 0);
    uint8_t* header = bytes.data();
    header[1] = 0x01;
    std::memcpy(header + 4, "Standard Jet DB", 16);
    header[0x14] = 0x01;
    storeLE32(header + 0x18, kFreeMap);
    applyHeaderMask(header);

    uint8_t* maps = bytes.data() + kPageSize;
    maps[0] = uint8_t(PageType::Data);
    maps[1] = 0x01;
    storeLE16(maps + 2, uint16_t(kPageSize - 14 - 4 - kFreeMapRow - kOwnedMapRow));
    storeLE32(maps + 4, 1);
    storeLE16(maps + 0x0C, 2);
    storeLE16(maps + 0x0E, uint16_t(kPageSize - kFreeMapRow));
    storeLE16(maps + 0x10, uint16_t(kPageSize - kFreeMapRow - kOwnedMapRow));
    putMapRow(maps + kPageSize - kFreeMapRow, pages, (kFreeMapRow - 5) * 8 - 1);
    putMapRow(maps + kPageSize - kFreeMapRow - kOwnedMapRow, kRootPage, pages - 1);

    for (size_t i = 0; i < tree.size(); ++i)
        EXPECT_TRUE(encodeIndexPage(tree[i], bytes.data() + (kRootPage + i) * kPageSize));

    const std::string path = (dir / "index.vrk").string();
    testsupport::writeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

RealIndexDef syntheticIndex() {
    RealIndexDef index;
    index.rootPage = kRootPage;
    index.usageMap = kOwnedMap;
    return index;
}

IndexPage readPage(const PageSource& file, uint32_t number) {
    std::array<uint8_t, kPageSize> image;
    file.readPage(number, image.data());
    return decodeIndexPage(ByteView(image.data(), image.size()));
}

struct TreePages {
    std::vector<uint32_t> pages;
    size_t compressed = 0;  // pages stored with a shared prefix
};

// Collects the pages of a sound tree; node level bytes must count the levels below them.
int walkTree(const PageSource& file, uint32_t number, TreePages& tree) {
    tree.pages.push_back(number);
    std::array<uint8_t, kPageSize> image;
    file.readPage(number, image.data());
    tree.compressed += ByteView(image.data(), image.size()).u16(0x18) != 0;
    const IndexPage page = decodeIndexPage(ByteView(image.data(), image.size()));
    if (page.leaf) return 0;
    int height = 0;
    for (const IndexEntry& e : page.entries)
        height = walkTree(file, e.child, tree) + 1;
    if (page.tailPage != 0) height = walkTree(file, page.tailPage, tree) + 1;
    EXPECT_EQ(page.level, height) << "node page " << number;
    return height;
}

// The tree holds exactly the model's entries, is sound, and its owned map lists exactly its
// pages.
TreePages expectTree(const PageFile& file, const RealIndexDef& index, const EntrySet& model) {
    const std::vector<std::string> problems = verifyIndexTree(file, index.rootPage);
    EXPECT_EQ(problems, std::vector<std::string>{});
    if (!problems.empty()) return {};
    const std::vector<IndexEntry> stored = readIndexEntries(file, index.rootPage);
    EXPECT_EQ(stored.size(), model.size());
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), model.begin(), model.end()));
    TreePages tree;
    walkTree(file, index.rootPage, tree);
    std::sort(tree.pages.begin(), tree.pages.end());
    EXPECT_EQ(readUsageMap(file, index.usageMap), tree.pages);
    return tree;
}

// In the synthetic file every page is exactly one of: header, map page, owned-map bitmap page,
// tree page, free page.
void expectNoLostPages(const PageFile& file, const std::vector<uint32_t>& treePages) {
    const std::vector<uint32_t> freePages = readUsageMap(file, kFreeMap, true);
    std::vector<uint32_t> lost, doubled;
    for (uint32_t p = 0; p < file.pageCount(); ++p) {
        std::array<uint8_t, kPageSize> image;
        file.readPage(p, image.data());
        const int uses = (p < 2) + (p >= 2 && image[0] == uint8_t(PageType::UsageBitmap)) +
                         std::binary_search(treePages.begin(), treePages.end(), p) +
                         std::binary_search(freePages.begin(), freePages.end(), p);
        if (uses == 0) lost.push_back(p);
        if (uses > 1) doubled.push_back(p);
    }
    EXPECT_EQ(lost, std::vector<uint32_t>{}) << "pages neither used nor free";
    EXPECT_EQ(doubled, std::vector<uint32_t>{}) << "pages used and free";
}

struct Scenario {
    const char* name;
    uint32_t seed;
    size_t keyPool;       // > 0: keys repeat, drawn from this many
    size_t sharedPrefix;  // bytes every key starts with
    size_t minKey, maxKey;
    int alphabet;     // distinct key byte values; few make long shared prefixes
    size_t target;    // entries to grow to
    size_t batch;     // operations per transaction
    size_t levels;    // node levels the tree reaches at least
    bool compresses;  // leaves need prefix compression at times
    std::vector<IndexPage> (*start)() = nullptr;  // the tree to begin with; default empty
};

// A tree this engine would not write but other writers may: a root node without a tail, and
// leaf entries longer than the engine accepts, which become node entries when leaves split.
// Keys use the workload's bytes (0x60..0x63) so that new entries land between them.
std::vector<IndexPage> foreignTree() {
    std::vector<IndexPage> tree(5);
    IndexPage& root = tree[0];
    root.leaf = false;
    root.level = 1;
    root.tdefPage = kTdefPage;
    for (uint32_t i = 0; i < 4; ++i) {
        IndexPage& leaf = tree[1 + i];
        leaf.tdefPage = kTdefPage;
        leaf.prevPage = i > 0 ? kRootPage + i : 0;
        leaf.nextPage = i < 3 ? kRootPage + 2 + i : 0;
        const size_t lengths[] = {20, 2600, 20};
        for (uint8_t k = 0; k < 3; ++k) {
            std::vector<uint8_t> key(lengths[k], 0x61);
            key[0] = uint8_t(0x60 + i);
            key[1] = uint8_t(0x60 + k);
            // Rows outside the pages the workload uses.
            leaf.entries.push_back(IndexEntry{std::move(key), RowId{1000 + i, k}, 0});
        }
        IndexEntry up = leaf.entries.back();
        up.child = kRootPage + 1 + i;
        root.entries.push_back(up);
    }
    return tree;
}

class Workload {
public:
    explicit Workload(const Scenario& s) : s_(s), rng_(s.seed) {
        for (size_t i = 0; i < s.keyPool; ++i)
            pool_.push_back(freshKey());
    }

    std::vector<uint8_t> key() { return pool_.empty() ? freshKey() : pool_[rng_() % pool_.size()]; }
    // A row without an entry yet. Few row pages: duplicate keys then share row bytes too.
    RowId row() {
        for (;;) {
            const RowId r{1 + uint32_t(rng_() % 300), uint8_t(rng_())};
            if (rows_.insert(r.packed()).second) return r;
        }
    }
    void release(RowId r) { rows_.erase(r.packed()); }
    uint32_t next(uint32_t n) { return rng_() % n; }

private:
    std::vector<uint8_t> freshKey() {
        const size_t length = s_.minKey + rng_() % (s_.maxKey - s_.minKey + 1);
        std::vector<uint8_t> k(s_.sharedPrefix, 0x7F);
        for (size_t i = 0; i < length; ++i)
            k.push_back(uint8_t(0x60 + rng_() % s_.alphabet));
        return k;
    }

    const Scenario& s_;
    std::mt19937 rng_;
    std::vector<std::vector<uint8_t>> pool_;
    std::set<uint32_t> rows_;
};

void PrintTo(const Scenario& s, std::ostream* out) {
    *out << s.name;
}

class IndexWriterRandom : public testing::TestWithParam<Scenario> {};

// Random inserts and removals, one transaction per batch: growing, churning, draining to an
// empty root and growing again. After each batch the tree equals the model, is sound, and no
// page is lost or doubly used.
TEST_P(IndexWriterRandom, TreeFollowsTheModel) {
    const Scenario& s = GetParam();
    TempDir dir;
    const std::string path = s.start ? makeFile(dir, s.start()) : makeFile(dir);
    const auto file = PageFile::open(path, false);
    const RealIndexDef index = syntheticIndex();
    Workload work(s);
    std::vector<IndexEntry> live = readIndexEntries(*file, kRootPage);  // for random picks
    EntrySet model(live.begin(), live.end());
    expectTree(*file, index, model);
    size_t maxPages = 0, maxDepth = 0, compressed = 0;

    auto runBatch = [&](double insertShare, size_t ops) {
        Transaction tx(*file);
        PageAllocator alloc(tx);
        IndexWriter writer(tx, alloc, kTdefPage, index);
        for (size_t i = 0; i < ops; ++i) {
            const bool insert = live.empty() || work.next(1000) < insertShare * 1000;
            if (insert) {
                IndexEntry e{work.key(), work.row(), 0};
                model.insert(e);
                live.push_back(e);
                writer.insert(e);
            } else {
                const size_t k = work.next(uint32_t(live.size()));
                writer.remove(live[k]);
                model.erase(live[k]);
                work.release(live[k].row);
                live[k] = live.back();
                live.pop_back();
            }
        }
        // Lookups see the transaction's own changes.
        const std::vector<uint8_t> probe = work.key();
        auto at = model.lower_bound(IndexEntry{probe, RowId{}, 0});
        EXPECT_EQ(writer.containsKey(probe), at != model.end() && at->key == probe);
        const RowId absent{0x123456, 7};  // no entry has this row
        EXPECT_EQ(writer.findByRow(absent), std::nullopt);
        if (!live.empty()) {
            const IndexEntry& some = live[work.next(uint32_t(live.size()))];
            EXPECT_TRUE(writer.containsKey(some.key));
            EXPECT_EQ(writer.findByRow(some.row), std::optional<IndexEntry>(some));
        }
        tx.commit();
        const TreePages tree = expectTree(*file, index, model);
        expectNoLostPages(*file, tree.pages);
        maxPages = std::max(maxPages, tree.pages.size());
        compressed = std::max(compressed, tree.compressed);
        maxDepth = std::max(maxDepth, size_t(readPage(*file, kRootPage).level));
    };

    while (model.size() < s.target && !HasFailure())
        runBatch(0.85, s.batch);
    for (int i = 0; i < 2 && !HasFailure(); ++i)
        runBatch(0.5, s.batch);
    while (!model.empty() && !HasFailure())
        runBatch(0.0, std::min(s.batch, model.size()));
    if (HasFailure()) return;
    const IndexPage root = readPage(*file, kRootPage);
    EXPECT_TRUE(root.leaf);
    EXPECT_TRUE(root.entries.empty());
    EXPECT_EQ(readUsageMap(*file, kOwnedMap), std::vector<uint32_t>{kRootPage});
    while (model.size() < s.target / 2 && !HasFailure())
        runBatch(0.85, s.batch);
    EXPECT_GE(maxDepth, s.levels);
    if (s.compresses) {
        EXPECT_GT(compressed, 0u);
    }
    std::printf("%s: up to %zu pages (%zu compressed), %zu node levels; file of %u pages\n", s.name,
                maxPages, compressed, maxDepth, file->pageCount());
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, IndexWriterRandom,
    testing::Values(
        // Keys repeated many times behind a long common start: runs of equal keys, leaves
        // that fit only with prefix compression.
        Scenario{"RepeatedKeys", 11, 40, 20, 1, 3, 26, 2500, 800, 1, true},
        // Text-like keys of varying length with long shared prefixes.
        Scenario{"VaryingLongKeys", 12, 0, 0, 1, 500, 3, 1200, 400, 3, false},
        // Keys up to the longest allowed: a few entries per page, deep trees, and more pages
        // than an inline owned map can name.
        Scenario{"HugeKeys", 13, 0, 0, 600, 1800, 2, 400, 200, 4, false},
        // Growing and draining a tree of another writer's shape.
        Scenario{"ForeignTree", 14, 0, 0, 1, 1800, 4, 300, 150, 2, false, foreignTree}),
    [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// The first split of a root leaf: the root stays where it is and becomes a node one level
// above the leaves, with one entry and a tail for the two halves of its former entries.
TEST(IndexWriter, RootSplitKeepsTheRootPage) {
    TempDir dir;
    const auto file = PageFile::open(makeFile(dir), false);
    const RealIndexDef index = syntheticIndex();
    EntrySet model;
    {
        Transaction tx(*file);
        PageAllocator alloc(tx);
        IndexWriter writer(tx, alloc, kTdefPage, index);
        for (uint32_t i = 0; readPage(tx, kRootPage).leaf; ++i) {
            IndexEntry e{std::vector<uint8_t>(100, uint8_t(i)), RowId{5, 0}, 0};
            writer.insert(e);
            model.insert(e);
        }
        tx.commit();
    }
    expectTree(*file, index, model);
    const IndexPage root = readPage(*file, kRootPage);
    EXPECT_EQ(root.level, 1);
    ASSERT_EQ(root.entries.size(), 1u);
    const IndexPage left = readPage(*file, root.entries[0].child);
    const IndexPage right = readPage(*file, root.tailPage);
    EXPECT_LE(std::max(left.entries.size(), right.entries.size()) -
                  std::min(left.entries.size(), right.entries.size()),
              1u);
}

// Damaged trees give CorruptError for every operation that reaches the damage, never a hang.
TEST(IndexWriter, DamagedTreesAreReported) {
    auto leaf = [](std::vector<uint8_t> key, uint32_t next = 0) {
        IndexPage p;
        p.tdefPage = kTdefPage;
        p.nextPage = next;
        p.entries.push_back(IndexEntry{std::move(key), RowId{5, 1}, 0});
        return p;
    };
    auto node = [](std::vector<IndexEntry> entries, uint32_t tail) {
        IndexPage p;
        p.leaf = false;
        p.level = 1;
        p.tdefPage = kTdefPage;
        p.entries = std::move(entries);
        p.tailPage = tail;
        return p;
    };
    const IndexEntry a{{0x10}, RowId{5, 1}, 3};
    const IndexEntry far{{0x10}, RowId{5, 1}, 4000};
    struct Case {
        const char* name;
        IndexPage root;
        std::vector<IndexPage> extra;  // pages 3, 4, ...
        bool searchFails;              // descending towards the probe meets the damage
        bool walkFails;                // walking the leaves meets it
    };
    const Case cases[] = {
        {"node whose tail is the root", node({a}, kRootPage), {leaf({0x10})}, true, false},
        {"node whose children loop", node({}, 3), {node({}, kRootPage)}, true, true},
        {"child that is the map page",
         node({IndexEntry{{0x10}, RowId{5, 1}, 1}}, 0),
         {},
         true,
         true},
        {"child past the end of the file", node({far}, 0), {}, true, true},
        {"leaf chain that loops", leaf({0x10}, 3), {leaf({0x20}, kRootPage)}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<IndexPage> tree{c.root};
        tree.insert(tree.end(), c.extra.begin(), c.extra.end());
        const auto file = PageFile::open(makeFile(dir, tree), false);
        const RealIndexDef index = syntheticIndex();
        Transaction tx(*file);
        PageAllocator alloc(tx);
        IndexWriter writer(tx, alloc, kTdefPage, index);
        const IndexEntry probe{{0x30}, RowId{9, 9}, 0};
        if (c.walkFails) {
            EXPECT_THROW(writer.findByRow(probe.row), CorruptError);
        }
        if (!c.searchFails) continue;
        EXPECT_THROW(writer.containsKey(probe.key), CorruptError);
        EXPECT_THROW(writer.insert(probe), CorruptError);
        EXPECT_THROW(writer.remove(probe), CorruptError);
    }
}

// Requests the tree cannot carry out fail before anything is changed.
TEST(IndexWriter, ImpossibleRequestsChangeNothing) {
    TempDir dir;
    const auto file = PageFile::open(makeFile(dir), false);
    const RealIndexDef index = syntheticIndex();
    Transaction tx(*file);
    PageAllocator alloc(tx);
    IndexWriter writer(tx, alloc, kTdefPage, index);
    // A key too long for two to share a node page.
    EXPECT_THROW(writer.insert(IndexEntry{std::vector<uint8_t>(1801, 1), RowId{5, 1}, 0}),
                 jet::Error);
    EXPECT_THROW(writer.remove(IndexEntry{{1}, RowId{5, 1}, 0}), CorruptError);
    EXPECT_FALSE(tx.changed());
    const IndexEntry e{{1, 2}, RowId{5, 1}, 0};
    writer.insert(e);
    EXPECT_THROW(writer.insert(e), jet::Error);
}

// An index that Access built (two levels, compressed leaves): emptied entry by entry and
// filled again in another order, it stays sound and holds its entries.
TEST(IndexWriter, AccessBuiltIndexDrainsAndRefills) {
    REQUIRE_SHARED("jet-samples/files/compIndexTestV2000.mdb");
    TempDir dir;
    const std::string path = (dir / "comp.mdb").string();
    std::filesystem::copy_file(
        *testsupport::sharedDir() / "jet-samples" / "files" / "compIndexTestV2000.mdb", path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);

    TableDef def;
    {
        OpenOptions options;
        options.readOnly = true;
        def = DatabaseInternals::tableDef(*Database::open(path, options), u"Table1");
    }
    ASSERT_FALSE(def.realIndexes.empty());
    const RealIndexDef& index = def.realIndexes[0];
    const auto file = PageFile::open(path, false);
    ASSERT_FALSE(readPage(*file, index.rootPage).leaf);
    const std::vector<IndexEntry> original = readIndexEntries(*file, index.rootPage);
    ASSERT_GE(original.size(), 500u);
    EntrySet model(original.begin(), original.end());

    std::vector<IndexEntry> order = original;
    std::mt19937 rng(21);
    std::shuffle(order.begin(), order.end(), rng);
    auto batch = [&](bool insert) {
        for (size_t from = 0; from < order.size(); from += 200) {
            Transaction tx(*file);
            PageAllocator alloc(tx);
            IndexWriter writer(tx, alloc, def.tdefPage, index);
            for (size_t i = from; i < std::min(order.size(), from + 200); ++i) {
                if (insert) {
                    writer.insert(order[i]);
                    model.insert(order[i]);
                } else {
                    writer.remove(order[i]);
                    model.erase(order[i]);
                }
            }
            tx.commit();
            expectTree(*file, index, model);
            if (HasFailure()) return;
        }
    };
    batch(false);
    EXPECT_TRUE(readIndexEntries(*file, index.rootPage).empty());
    std::shuffle(order.begin(), order.end(), rng);
    batch(true);
    EXPECT_TRUE(readIndexEntries(*file, index.rootPage) == original);
}

}  // namespace
