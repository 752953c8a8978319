#include "platform/controls/StartOptions.h"

#include <cstring>

namespace controls {

ShowRequest takeShowRequest(int& argc, char** argv) {
    ShowRequest request = ShowRequest::ShowNormal;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-iconic") == 0) {
            request = ShowRequest::ShowMinimizedNoActivate;
        } else if (std::strcmp(argv[i], "-maximized") == 0) {
            request = ShowRequest::ShowMaximized;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return request;
}

}  // namespace controls
