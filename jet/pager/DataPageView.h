#pragma once

#include <cstdint>
#include <vector>

#include "jet/format/Bytes.h"
#include "jet/format/Format.h"

namespace jet {

class PageSource;

// Read access to one data page (type 01): table rows, long values and usage-map rows.
// The constructor checks the page type and that the slot table fits; row() checks each row.
class DataPageView {
public:
    explicit DataPageView(ByteView page);

    uint32_t owner() const {
        return page_.u32(datapage::kOwner);
    }  // TDEF page, "LVAL", or 0/1 for map holders
    uint16_t rowCount() const { return count_; }
    uint16_t slot(uint16_t i) const { return page_.u16(datapage::slotAt(i)); }
    // The bytes of row i, whatever its flags: from its offset up to the previous row's offset.
    ByteView row(uint16_t i) const;

private:
    ByteView page_;
    uint16_t count_ = 0;
};

// Reads the page a row pointer names into `buffer` and returns the row's bytes.
ByteView readRowAt(const PageSource& source, uint32_t rowPointer, std::vector<uint8_t>& buffer,
                   uint16_t* slotWord = nullptr);

}  // namespace jet
