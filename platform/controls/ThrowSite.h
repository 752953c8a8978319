#pragma once

#include <QString>

#include <cstdint>

namespace controls {

// Where the last error of this thread was thrown, when the program records it.
struct ThrowSite {
    QString module;
    uintptr_t offset = 0;
};
ThrowSite lastThrowSite();
// Called by the program's throw hook with the address that raised an error.
void recordThrowSite(void* address);

}  // namespace controls
