/*
 * Works the folder out from the environment alone, without touching the disk.
 */
#include "dictionary/UserFolder.h"

#include <cstdlib>

namespace dictionary {

std::filesystem::path userFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // An empty value has its terminator at data[0], so it falls through to HOME.
    if (data && data[0] == '/') return std::filesystem::path(data) / "tolvarin";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    return std::filesystem::path(home) / ".local" / "share" / "tolvarin";
}

}  // namespace dictionary
