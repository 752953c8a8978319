#pragma once

#include <functional>

namespace jet::fault {

// Tests simulate crashes and I/O errors at every durable step of a write. The hook gets the
// step's name and returns 0 to go on, or an errno value that the step then fails with.
// A hook may also end the process (_exit) to leave the file exactly as a crash would.
using Hook = std::function<int(const char* step)>;
void setHook(Hook hook);

// Called by the write path before each step; returns the errno to fail with, or 0.
int point(const char* step);

}  // namespace jet::fault
