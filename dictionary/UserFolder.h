#pragma once

// Where a user's own dictionary lives: what the desktop launcher starts the program in and where
// vrk lookup looks first.

#include <filesystem>

namespace dictionary {

// The dictionary's file name, in whatever folder it is.
inline constexpr char kFileName[] = "udm.vrk";

// $XDG_DATA_HOME/tolvarin, by default ~/.local/share/tolvarin; empty when neither variable names
// a folder (XDG ignores an unset, empty or relative XDG_DATA_HOME, and so do we).
std::filesystem::path userFolder();

}  // namespace dictionary
