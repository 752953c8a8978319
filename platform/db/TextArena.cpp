#include "platform/db/TextArena.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/db/PageMapping.h"

namespace db {

namespace {

constexpr size_t kMaxBytes = size_t(1) << 46;  // far beyond any table, still safe to round

size_t roundUp(size_t n, size_t unit) {
    return (n + unit - 1) / unit * unit;
}

}  // namespace

TextArena::TextArena(const TextArena& other) {
    if (other.size_ == 0) return;
    reserve(other.size_);
    std::memcpy(data_, other.data_, other.size_ * sizeof(char16_t));
    size_ = other.size_;
}

TextArena::TextArena(TextArena&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

TextArena& TextArena::operator=(TextArena other) noexcept {
    swap(*this, other);
    return *this;
}

TextArena::~TextArena() {
    if (data_) munmap(data_, capacity_ * sizeof(char16_t));
}

void swap(TextArena& a, TextArena& b) noexcept {
    std::swap(a.data_, b.data_);
    std::swap(a.size_, b.size_);
    std::swap(a.capacity_, b.capacity_);
}

void TextArena::reserve(size_t units) {
    if (units <= capacity_) return;
    if (units > kMaxBytes / sizeof(char16_t)) throw std::bad_alloc();
    growTo(mappingSize(units * sizeof(char16_t)));
}

void TextArena::appendGrowing(const char16_t* text, size_t units) {
    if (units > kMaxBytes / sizeof(char16_t) - size_) throw std::bad_alloc();
    // Growing copies nothing, so a large arena need not double: an eighth more keeps the
    // mapping close to what is in use.
    const size_t needed = (size_ + units) * sizeof(char16_t);
    const size_t mapped = capacity_ * sizeof(char16_t);
    const size_t next = mapped < kHugePage ? mapped * 2 : mapped + mapped / 8;
    growTo(mappingSize(needed > next ? needed : next));
    std::memcpy(data_ + size_, text, units * sizeof(char16_t));
    size_ += units;
}

void TextArena::growTo(size_t bytes) {
    const size_t oldBytes = capacity_ * sizeof(char16_t);
    if (!data_) {
        data_ = reinterpret_cast<char16_t*>(mapFresh(bytes));
        capacity_ = bytes / sizeof(char16_t);
        return;
    }
    // In place when the address space after it is free; else the pages move (no copying)
    // to a fresh range that keeps the huge page alignment.
    void* grown = mremap(data_, oldBytes, bytes, 0);
    if (grown == MAP_FAILED) {
        char* target = mapFresh(bytes);
        grown = mremap(data_, oldBytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
        if (grown == MAP_FAILED) {
            munmap(target, bytes);
            throw std::bad_alloc();
        }
    }
    adviseHuge(grown, bytes);
    data_ = static_cast<char16_t*>(grown);
    capacity_ = bytes / sizeof(char16_t);
}

void TextArena::shrinkToFit() {
    const size_t keep = roundUp(size_ * sizeof(char16_t), pageSize());
    const size_t mapped = capacity_ * sizeof(char16_t);
    if (keep >= mapped) return;
    munmap(reinterpret_cast<char*>(data_) + keep, mapped - keep);
    if (keep == 0) data_ = nullptr;
    capacity_ = keep / sizeof(char16_t);
}

}  // namespace db
