#pragma once

#include <exception>
#include <functional>

namespace db {

// The seam through which a component reports a failure that it caught itself (its opening
// while the window is built). The window installs its error box; tests install a recorder.
using ErrorHandler = std::function<void(std::exception_ptr)>;

// Installs `handler`; an empty one restores the default, which writes the message to stderr.
void setErrorHandler(ErrorHandler handler);
void showError(std::exception_ptr error);

}  // namespace db
