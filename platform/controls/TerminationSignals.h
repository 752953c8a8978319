#pragma once

#include <functional>

class QSocketNotifier;

namespace controls {

// Ending on a signal: a session that ends by SIGTERM (the service manager) or SIGHUP (a hang-up)
// gets the same chance to store a pending edit as one that ends through the session manager.
// The handler only wakes the message loop, through a socket pair; the work runs there.
class TerminationSignals {
public:
    // Installs the handlers; `onSignal` runs on the message loop. Without a socket pair nothing
    // is installed and the signals keep their default action.
    explicit TerminationSignals(std::function<void()> onSignal);
    // Gives the signals back their default action.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace controls
