#include "jet/FaultInjection.h"

namespace jet::fault {

namespace {
Hook& hook() {
    static Hook h;
    return h;
}
}  // namespace

void setHook(Hook h) { hook() = std::move(h); }

int point(const char* step) { return hook() ? hook()(step) : 0; }

}  // namespace jet::fault
