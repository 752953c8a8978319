#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Writes a .dz file: gzip whose data is cut into chunks compressed independently, with the chunk
// sizes listed in the header's "RA" extra field, so that readers (dictd, StarDict programs) can
// inflate any part without reading from the start. Text is written as it comes; only the list of
// chunk sizes stays in memory. The header is known only at the end, so the chunks go to a
// scratch file beside the target first and are copied behind the header by finish().
class DictzipWriter {
public:
    // Uncompressed bytes per chunk: small enough that a chunk that does not compress still
    // fits the 16-bit size field.
    static constexpr uint32_t kChunkLength = 58315;

    explicit DictzipWriter(std::string path);
    ~DictzipWriter();
    DictzipWriter(const DictzipWriter&) = delete;
    DictzipWriter& operator=(const DictzipWriter&) = delete;

    void write(std::string_view bytes);
    uint64_t size() const { return total_; }  // uncompressed bytes written so far
    // Completes the file at `path`; throws std::runtime_error on failure.
    void finish();

private:
    void compressChunk(bool last);

    std::string path_;
    std::string scratchPath_;
    std::FILE* scratch_ = nullptr;
    void* stream_ = nullptr;  // z_stream
    std::string pending_;     // the chunk being filled
    std::string out_;
    std::vector<uint16_t> chunkSizes_;
    uint64_t total_ = 0;
    unsigned long crc_ = 0;
    bool finished_ = false;
};
