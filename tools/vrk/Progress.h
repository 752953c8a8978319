#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vrk {

// 1234567 as "1,234,567".
std::string grouped(uint64_t n);

// A progress bar on standard error for long commands: entries done, rate and time left. It draws
// only when standard error is a terminal, and then clears its line at the end, so that piped or
// logged output never sees it.
class Progress {
public:
    // `total` 0 = unknown: no bar and no time left, only the count and the rate.
    Progress(std::string label, uint64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Cheap enough to call for every row: draws on the first call of every 256, then at most ten
    // times a second.
    void update(uint64_t done) {
        if (enabled_ && (++calls_ & 0xFF) == 0) maybeDraw(done);
    }
    void setTotal(uint64_t total) { total_ = total; }
    void done();  // clears the line

private:
    void maybeDraw(uint64_t done);

    std::string label_;
    uint64_t total_;
    bool enabled_;
    bool drawn_ = false;
    uint64_t calls_ = 0;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace vrk
