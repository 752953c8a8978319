#include "jet/create/PageSink.h"

#include <cstring>

namespace jet::create {

void PageSink::write(uint32_t page, const uint8_t* image) {
    auto& buffer = pending_[page];
    buffer.assign(image, image + kPageSize);
    if (pending_.size() >= kBatchPages) flush();
}

void PageSink::flush() {
    std::vector<uint8_t> run;
    uint32_t runStart = 0;
    uint32_t runEnd = 0;
    for (auto& [page, image] : pending_) {
        if (!run.empty() && page != runEnd) {
            writeRun(runStart, run);
            run.clear();
        }
        if (run.empty()) runStart = page;
        run.insert(run.end(), image.begin(), image.end());
        runEnd = page + 1;
    }
    if (!run.empty()) writeRun(runStart, run);
    pending_.clear();
}

void PageSink::writeRun(uint32_t first, const std::vector<uint8_t>& bytes) {
    if (int err = file_.writeAt(uint64_t(first) * kPageSize, bytes.data(), bytes.size()))
        throw Error("Cannot write '" + path_ + "': " + std::strerror(err));
}

}  // namespace jet::create
