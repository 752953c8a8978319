#include "platform/db/ErrorDisplay.h"

#include <iostream>

namespace db {

namespace {

ErrorHandler& handlerSlot() {
    static ErrorHandler handler;
    return handler;
}

}  // namespace

void setErrorHandler(ErrorHandler handler) {
    handlerSlot() = std::move(handler);
}

void showError(std::exception_ptr error) {
    if (!error) return;
    if (const ErrorHandler& handler = handlerSlot()) {
        handler(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
    } catch (...) {
        std::cerr << "unknown error\n";
    }
}

}  // namespace db
