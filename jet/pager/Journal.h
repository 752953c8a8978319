#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jet/os/FileSystem.h"

namespace jet {

// The rollback journal beside a database file ("<file>-journal"). Before a write changes any
// page, the old images of the pages it touches and the file's old length go to the journal and
// are flushed; the journal is removed once the new pages are flushed. A journal that is found
// complete at open time belongs to an interrupted write and is rolled back; an incomplete one
// (the crash came while it was written) means the file was never touched and is discarded.
class Journal {
public:
    struct Contents {
        uint32_t originalPageCount = 0;
        std::map<uint32_t, std::vector<uint8_t>> oldPages;
    };

    static std::string pathFor(const std::string& dbPath);

    // Writes and flushes the journal (file and folder). Throws jet::Error; on failure no
    // journal is left that could be mistaken for a complete one.
    static void write(os::FileSystem& fs, const std::string& dbPath, uint32_t originalPageCount,
                      const std::map<uint32_t, const uint8_t*>& oldPages);

    // Reads a complete journal; nullopt when there is none or it is incomplete.
    static std::optional<Contents> read(os::FileSystem& fs, const std::string& dbPath);
    static bool exists(os::FileSystem& fs, const std::string& dbPath);

    // Puts the old images back into the file (`db`, open for writing), restores its length,
    // flushes, then removes the journal. Returns false when there was nothing to roll back
    // (an incomplete journal is removed too).
    static bool rollback(os::FileSystem& fs, const std::string& dbPath, os::File& db);

    // Removes the journal and flushes the folder.
    static void remove(os::FileSystem& fs, const std::string& dbPath);
};

}  // namespace jet
