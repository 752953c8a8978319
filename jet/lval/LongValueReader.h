#pragma once

#include <cstdint>
#include <vector>

#include "jet/format/Bytes.h"
#include "jet/format/LongValueFormat.h"

namespace jet {

class PageSource;

// Reads Memo/OLE values: inline, in one LVAL row, or in a chain of LVAL rows. Keeps a window of
// consecutive pages, because the values of neighbouring rows usually sit on neighbouring pages.
// One reader serves one pass over a table; it is not safe to share between threads.
class LongValueReader {
public:
    explicit LongValueReader(const PageSource& source);

    // Replaces `out` with the stored payload of the value whose in-row field (12-byte
    // descriptor plus inline bytes) is `field`. Compressed text is left as stored: the
    // FF FE marker is only meaningful on the whole value.
    void read(ByteView field, std::vector<uint8_t>& out);
    // The same without copying where possible: the result points into the field or the
    // reader's pages (valid until the next call), or into `scratch` for a chain.
    ByteView view(ByteView field, std::vector<uint8_t>& scratch);

    // Pages the caller already holds (a scan's current run of pages): values on them are read
    // from there. The memory must stay valid until the next lend(); lend(0, 0, nullptr) ends it.
    void lend(uint32_t first, uint32_t count, const uint8_t* pages) {
        lentFirst_ = first;
        lentCount_ = count;
        lent_ = pages;
    }

private:
    ByteView lvalRow(uint32_t rowPointer);

    const PageSource& source_;
    std::vector<uint8_t> window_;
    uint32_t windowFirst_ = 0;
    uint32_t windowCount_ = 0;
    const uint8_t* lent_ = nullptr;
    uint32_t lentFirst_ = 0;
    uint32_t lentCount_ = 0;
};

}  // namespace jet
