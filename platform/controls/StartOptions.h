#pragma once

namespace controls {

// How the main window is first shown: the window system's start request.
enum class ShowRequest { ShowNormal, ShowMaximized, ShowMinimizedNoActivate };

// "-iconic" asks for a minimized start, "-maximized" for a maximized one. They are the window
// system's start requests, not the program's own options: they are taken out of the arguments
// like the toolkit's other options.
ShowRequest takeShowRequest(int& argc, char** argv);

}  // namespace controls
