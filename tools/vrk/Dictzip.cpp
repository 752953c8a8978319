#include "tools/vrk/Dictzip.h"

#include <zlib.h>

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// The extra field holds at most 65,535 bytes: 10 of them for the subfield's head and version,
// chunk length and count, two per chunk.
constexpr size_t kMaxChunks = (65535 - 10) / 2;

[[noreturn]] void failWrite(const std::string& path) {
    throw std::runtime_error("cannot write '" + path + "': " + std::strerror(errno));
}

void putLe16(std::string& out, uint32_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

void putLe32(std::string& out, uint32_t v) {
    putLe16(out, v & 0xFFFF);
    putLe16(out, v >> 16);
}

}  // namespace

DictzipWriter::DictzipWriter(std::string path)
    : path_(std::move(path)), scratchPath_(path_ + ".chunks") {
    scratch_ = std::fopen(scratchPath_.c_str(), "wb");
    if (!scratch_) failWrite(scratchPath_);
    auto* z = new z_stream{};
    // Raw deflate: the gzip framing is written here, around the chunks.
    if (deflateInit2(z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        delete z;
        throw std::runtime_error("cannot start the compressor");
    }
    stream_ = z;
    crc_ = crc32(0, nullptr, 0);
    pending_.reserve(kChunkLength);
}

DictzipWriter::~DictzipWriter() {
    if (stream_) {
        deflateEnd(static_cast<z_stream*>(stream_));
        delete static_cast<z_stream*>(stream_);
    }
    if (scratch_) std::fclose(scratch_);
    if (!finished_) ::unlink(scratchPath_.c_str());
}

void DictzipWriter::write(std::string_view bytes) {
    total_ += bytes.size();
    crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    while (!bytes.empty()) {
        size_t take = std::min<size_t>(bytes.size(), kChunkLength - pending_.size());
        pending_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (pending_.size() == kChunkLength) compressChunk(false);
    }
}

void DictzipWriter::compressChunk(bool last) {
    if (chunkSizes_.size() >= kMaxChunks)
        throw std::runtime_error("'" + path_ + "' would hold more than " +
                                 std::to_string(uint64_t(kMaxChunks) * kChunkLength) +
                                 " bytes, more than the .dz format can index");
    auto* z = static_cast<z_stream*>(stream_);
    // A full flush ends each chunk on a byte boundary with no references into the one before,
    // which is what lets a reader start at any chunk.
    out_.resize(deflateBound(z, pending_.size()) + 64);
    z->next_in = reinterpret_cast<Bytef*>(pending_.data());
    z->avail_in = uInt(pending_.size());
    z->next_out = reinterpret_cast<Bytef*>(out_.data());
    z->avail_out = uInt(out_.size());
    int rc = deflate(z, last ? Z_FINISH : Z_FULL_FLUSH);
    if ((last ? rc != Z_STREAM_END : rc != Z_OK) || z->avail_in != 0)
        throw std::runtime_error("the compressor failed");
    size_t produced = out_.size() - z->avail_out;
    // The closing empty block follows the last chunk outside the list: readers inflate each
    // listed chunk expecting more to come.
    if (!last) {
        if (produced > 0xFFFF)
            throw std::runtime_error("a compressed chunk does not fit its size field");
        chunkSizes_.push_back(uint16_t(produced));
    }
    if (std::fwrite(out_.data(), 1, produced, scratch_) != produced) failWrite(scratchPath_);
    pending_.clear();
}

void DictzipWriter::finish() {
    if (!pending_.empty()) compressChunk(false);
    compressChunk(true);
    if (std::fclose(scratch_) != 0) {
        scratch_ = nullptr;
        failWrite(scratchPath_);
    }
    scratch_ = nullptr;

    std::string head;
    head += "\x1F\x8B\x08";  // gzip, deflate
    head.push_back(0x04);    // FEXTRA only: no name and no time, so equal input gives equal bytes
    putLe32(head, 0);
    head.push_back(0x00);  // XFL
    head.push_back(0x03);  // OS: Unix
    const size_t subfield = 6 + 2 * chunkSizes_.size();
    putLe16(head, uint32_t(4 + subfield));
    head += "RA";
    putLe16(head, uint32_t(subfield));
    putLe16(head, 1);  // version
    putLe16(head, kChunkLength);
    putLe16(head, uint32_t(chunkSizes_.size()));
    for (uint16_t s : chunkSizes_)
        putLe16(head, s);

    std::FILE* out = std::fopen(path_.c_str(), "wb");
    if (!out) failWrite(path_);
    std::FILE* in = std::fopen(scratchPath_.c_str(), "rb");
    bool ok = in && std::fwrite(head.data(), 1, head.size(), out) == head.size();
    std::string buffer(1 << 20, '\0');
    while (ok) {
        size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n == 0) {
            ok = !std::ferror(in);
            break;
        }
        ok = std::fwrite(buffer.data(), 1, n, out) == n;
    }
    std::string tail;
    putLe32(tail, uint32_t(crc_));
    putLe32(tail, uint32_t(total_));  // ISIZE: the length modulo 2^32
    ok = ok && std::fwrite(tail.data(), 1, tail.size(), out) == tail.size();
    if (in) std::fclose(in);
    ok = std::fclose(out) == 0 && ok;
    ::unlink(scratchPath_.c_str());
    finished_ = true;
    if (!ok) failWrite(path_);
}
