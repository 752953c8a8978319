#pragma once

#include <cstddef>
#include <cstring>

namespace db {

// A growable run of UTF-16 code units kept in its own anonymous mapping. Growing moves the
// mapping instead of copying it, and giving back the unused end unmaps it, so a table of any
// size is written into memory exactly once. Large arenas sit on 2 MB boundaries and ask for
// transparent huge pages: first touching fresh memory page by page is the main cost of
// loading a big table on some machines.
class TextArena {
public:
    TextArena() = default;
    TextArena(const TextArena& other);
    TextArena(TextArena&& other) noexcept;
    TextArena& operator=(TextArena other) noexcept;
    ~TextArena();

    const char16_t* data() const { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }

    // Room for `units` in all without moving. Space never written stays address space only,
    // so a generous upper bound costs no memory. Throws std::bad_alloc when it cannot be had.
    void reserve(size_t units);
    void append(const char16_t* text, size_t units) {
        if (units > capacity_ - size_) return appendGrowing(text, units);
        if (units) std::memcpy(data_ + size_, text, units * sizeof(char16_t));
        size_ += units;
    }
    // Unmaps the unused whole pages at the end; never copies.
    void shrinkToFit();

    friend void swap(TextArena& a, TextArena& b) noexcept;

private:
    void appendGrowing(const char16_t* text, size_t units);
    void growTo(size_t bytes);

    char16_t* data_ = nullptr;
    size_t size_ = 0;      // code units in use
    size_t capacity_ = 0;  // code units mapped
};

}  // namespace db
