#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "jet/os/FileLock.h"
#include "jet/pager/PageFile.h"

namespace jet {

// One all-or-nothing change of a database file. It holds the file's write lock from start to
// end, reads pages afresh from the file (never from a cache another process could have made
// stale), and keeps every changed page in memory until commit():
//   journal of old images (flushed) -> new pages written -> file flushed -> journal removed.
// Destroying it without commit() discards the changes; the file was never touched.
class Transaction : public PageSource {
public:
    explicit Transaction(PageFile& file);
    ~Transaction() override;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void readPage(uint32_t page, uint8_t* out) const override;
    uint32_t pageCount() const override { return pageCount_; }

    // The page's bytes for changing (copied from the file on first use).
    uint8_t* pageForWrite(uint32_t page);
    // A page past the current end, zero-filled; the caller gives it its type and content.
    uint32_t appendPage();

    bool changed() const { return !dirty_.empty(); }
    void commit();

private:
    PageFile& file_;
    FileLock lock_;
    uint32_t originalPageCount_ = 0;
    uint32_t pageCount_ = 0;
    std::map<uint32_t, std::vector<uint8_t>> dirty_;
    std::map<uint32_t, std::vector<uint8_t>> original_;  // old images of pages inside the old end
    bool committed_ = false;
};

}  // namespace jet
