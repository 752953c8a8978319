#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "jet/Error.h"

namespace jet {

static_assert(std::endian::native == std::endian::little,
              "the engine assumes a little-endian host");

// Byte-order coders: one family of loads, stores and appends, little- and big-endian, of 16, 24,
// 32 and 64 bits. The file is little-endian; index entries and keys are big-endian, so that
// they sort as bytes. These are unchecked: the caller has checked or sized the bytes (ByteView
// below checks what comes from the file).
namespace bytes {
template <size_t N>
inline uint64_t loadLE(const uint8_t* p) {
    uint64_t v = 0;
    std::memcpy(&v, p, N);
    return v;
}
template <size_t N>
inline uint64_t loadBE(const uint8_t* p) {
    uint64_t v = 0;
    for (size_t i = 0; i < N; ++i)
        v = v << 8 | p[i];
    return v;
}
template <size_t N>
inline void storeLE(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, N);
}
template <size_t N>
inline void storeBE(uint8_t* p, uint64_t v) {
    for (size_t i = 0; i < N; ++i)
        p[i] = uint8_t(v >> (8 * (N - 1 - i)));
}
template <size_t N>
inline void appendLE(std::vector<uint8_t>& out, uint64_t v) {
    out.resize(out.size() + N);
    storeLE<N>(out.data() + out.size() - N, v);
}
template <size_t N>
inline void appendBE(std::vector<uint8_t>& out, uint64_t v) {
    out.resize(out.size() + N);
    storeBE<N>(out.data() + out.size() - N, v);
}
}  // namespace bytes

inline uint16_t loadLE16(const uint8_t* p) {
    return uint16_t(bytes::loadLE<2>(p));
}
inline uint32_t loadLE24(const uint8_t* p) {
    return uint32_t(bytes::loadLE<3>(p));
}
inline uint32_t loadLE32(const uint8_t* p) {
    return uint32_t(bytes::loadLE<4>(p));
}
inline uint64_t loadLE64(const uint8_t* p) {
    return bytes::loadLE<8>(p);
}
inline uint16_t loadBE16(const uint8_t* p) {
    return uint16_t(bytes::loadBE<2>(p));
}
inline uint32_t loadBE24(const uint8_t* p) {
    return uint32_t(bytes::loadBE<3>(p));
}
inline uint32_t loadBE32(const uint8_t* p) {
    return uint32_t(bytes::loadBE<4>(p));
}
inline uint64_t loadBE64(const uint8_t* p) {
    return bytes::loadBE<8>(p);
}

inline void storeLE16(uint8_t* p, uint16_t v) {
    bytes::storeLE<2>(p, v);
}
inline void storeLE24(uint8_t* p, uint32_t v) {
    bytes::storeLE<3>(p, v);
}
inline void storeLE32(uint8_t* p, uint32_t v) {
    bytes::storeLE<4>(p, v);
}
inline void storeLE64(uint8_t* p, uint64_t v) {
    bytes::storeLE<8>(p, v);
}
inline void storeBE16(uint8_t* p, uint16_t v) {
    bytes::storeBE<2>(p, v);
}
inline void storeBE24(uint8_t* p, uint32_t v) {
    bytes::storeBE<3>(p, v);
}
inline void storeBE32(uint8_t* p, uint32_t v) {
    bytes::storeBE<4>(p, v);
}
inline void storeBE64(uint8_t* p, uint64_t v) {
    bytes::storeBE<8>(p, v);
}

inline void appendLE16(std::vector<uint8_t>& out, uint16_t v) {
    bytes::appendLE<2>(out, v);
}
inline void appendLE24(std::vector<uint8_t>& out, uint32_t v) {
    bytes::appendLE<3>(out, v);
}
inline void appendLE32(std::vector<uint8_t>& out, uint32_t v) {
    bytes::appendLE<4>(out, v);
}
inline void appendLE64(std::vector<uint8_t>& out, uint64_t v) {
    bytes::appendLE<8>(out, v);
}
inline void appendBE16(std::vector<uint8_t>& out, uint16_t v) {
    bytes::appendBE<2>(out, v);
}
inline void appendBE24(std::vector<uint8_t>& out, uint32_t v) {
    bytes::appendBE<3>(out, v);
}
inline void appendBE32(std::vector<uint8_t>& out, uint32_t v) {
    bytes::appendBE<4>(out, v);
}
inline void appendBE64(std::vector<uint8_t>& out, uint64_t v) {
    bytes::appendBE<8>(out, v);
}

// Bounds-checked little-endian access to a byte range taken from the file: the loads above,
// each after a check. Nothing read from disk is trusted: every access outside the range throws
// CorruptError.
class ByteView {
public:
    ByteView() = default;
    ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit ByteView(std::span<const uint8_t> s) : data_(s.data()), size_(s.size()) {}

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void require(size_t offset, size_t length, const char* what = "record") const {
        if (offset > size_ || length > size_ - offset)
            throw CorruptError(std::string(what) + " extends past its page (offset " +
                               std::to_string(offset) + ", length " + std::to_string(length) + ")");
    }
    ByteView sub(size_t offset, size_t length, const char* what = "record") const {
        require(offset, length, what);
        return ByteView(data_ + offset, length);
    }
    ByteView from(size_t offset) const {
        require(offset, 0);
        return ByteView(data_ + offset, size_ - offset);
    }

    uint8_t u8(size_t o) const {
        require(o, 1);
        return data_[o];
    }
    uint16_t u16(size_t o) const { return loadLE16(at(o, 2)); }
    uint32_t u24(size_t o) const { return loadLE24(at(o, 3)); }
    uint32_t u32(size_t o) const { return loadLE32(at(o, 4)); }
    uint64_t u64(size_t o) const { return loadLE64(at(o, 8)); }
    int16_t i16(size_t o) const { return int16_t(u16(o)); }
    int32_t i32(size_t o) const { return int32_t(u32(o)); }
    int64_t i64(size_t o) const { return int64_t(u64(o)); }
    float f32(size_t o) const { return std::bit_cast<float>(u32(o)); }
    double f64(size_t o) const { return std::bit_cast<double>(u64(o)); }

private:
    const uint8_t* at(size_t o, size_t length) const {
        require(o, length);
        return data_ + o;
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace jet
