#include "tools/vrk/Progress.h"

#include <unistd.h>
#include <cstdio>

namespace vrk {

namespace {

std::string clock(double seconds) {
    long s = long(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

Progress::Progress(std::string label, uint64_t total)
    : label_(std::move(label)), total_(total), enabled_(::isatty(STDERR_FILENO) == 1) {
    start_ = last_ = std::chrono::steady_clock::now();
}

Progress::~Progress() {
    done();
}

void Progress::maybeDraw(uint64_t done) {
    auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    double elapsed = std::chrono::duration<double>(now - start_).count();
    double rate = elapsed > 0 ? double(done) / elapsed : 0;
    std::string line = "\r" + label_ + " ";
    if (total_ > 0) {
        constexpr int kWidth = 24;
        uint64_t shown = done < total_ ? done : total_;
        int filled = int(shown * kWidth / total_);
        line += "[" + std::string(size_t(filled), '#') + std::string(size_t(kWidth - filled), '.') +
                "] " + grouped(done) + "/" + grouped(total_);
    } else {
        line += grouped(done);
    }
    line += " entries, " + grouped(uint64_t(rate)) + "/s";
    if (total_ > 0 && rate > 0 && done < total_)
        line += ", " + clock(double(total_ - done) / rate) + " left";
    line += "\x1B[K";  // erase what a longer line before left
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::done() {
    if (!drawn_) return;
    std::fputs("\r\x1B[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace vrk
