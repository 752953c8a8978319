#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jet/Error.h"
#include "jet/format/Format.h"
#include "jet/os/FileSystem.h"
#include "jet/pager/DataPageWriter.h"

// Where a new file's pages go while it is built.
namespace jet::create {

// Pages are handed over in any order and written in runs of consecutive pages.
class PageSink {
public:
    PageSink(os::File& file, std::string path) : file_(file), path_(std::move(path)) {}

    void write(uint32_t page, const uint8_t* image);
    // Writes every page still held.
    void flush();

private:
    static constexpr size_t kBatchPages = 512;

    void writeRun(uint32_t first, const std::vector<uint8_t>& bytes);

    os::File& file_;
    std::string path_;
    std::map<uint32_t, std::vector<uint8_t>> pending_;
};

// Hands out page numbers at the end of the file being built.
class PageCounter {
public:
    uint32_t allocate() {
        if (next_ >= kMaxPageCount) throw Error("The database would be larger than 2 GB.");
        return next_++;
    }
    uint32_t count() const { return next_; }

private:
    uint32_t next_ = 0;
};

// What every part of the building writes to.
struct Session {
    PageSink& sink;
    PageCounter pages;
};

// A data page being filled, kept here until it is handed to the sink.
struct OpenPage {
    uint32_t number = 0;
    bool open = false;
    std::array<uint8_t, kPageSize> image{};

    void start(uint32_t page, uint32_t owner) {
        number = page;
        open = true;
        datapage::init(image.data(), owner);
    }
    bool fits(size_t length) const {
        return length + datapage::kSlotSize <= datapage::freeSpace(image.data());
    }
    uint8_t add(const uint8_t* row, size_t length) {
        const std::optional<uint8_t> slot = datapage::addRow(image.data(), ByteView(row, length));
        if (!slot) throw Error("internal error: a row does not fit its page");
        return *slot;
    }
};

}  // namespace jet::create
