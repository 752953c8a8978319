#pragma once

// The compiled grammar file, mapped read-only. Its checksum is compared and every section is
// checked against the file's size when it opens, so a damaged file is refused there. Every
// record, string and list is still checked against its section when it is read, so a file made
// to fit its checksum raises morph::Error too and never reads outside the mapping.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "morph/MorphError.h"
#include "morph/format/Layout.h"

namespace morph::format {

class CompiledFile {
public:
    // Throws morph::Error for a missing, unreadable, truncated, foreign or damaged file, and for
    // anything but a regular file (a folder, a pipe, a device), before reading from it.
    static std::shared_ptr<const CompiledFile> open(const std::filesystem::path& path);
    // A file image in memory (tests); the bytes must outlive the object. Skipping the checksum
    // is for damage made on purpose (the fuzzer, tests of the checks behind it), which would
    // otherwise have to pay for summing the whole file each time.
    enum class Checksum { Compare, Skip };
    static std::shared_ptr<const CompiledFile> fromBytes(std::string_view bytes,
                                                         const std::string& name,
                                                         Checksum checksum = Checksum::Compare);
    ~CompiledFile();
    CompiledFile(const CompiledFile&) = delete;
    CompiledFile& operator=(const CompiledFile&) = delete;

    template <typename T>
    class Table {
    public:
        size_t size() const { return count_; }
        T operator[](size_t i) const {
            if (i >= count_) file_->damaged(name_);
            T v;
            std::memcpy(&v, base_ + i * sizeof(T), sizeof(T));
            return v;
        }
        // The first of count records from i, checked as a whole.
        const uint8_t* span(size_t i, size_t count) const {
            if (i > count_ || count > count_ - i) file_->damaged(name_);
            return base_ + i * sizeof(T);
        }

    private:
        friend class CompiledFile;
        const CompiledFile* file_ = nullptr;
        const uint8_t* base_ = nullptr;
        size_t count_ = 0;
        const char* name_ = "";
    };

    // A list of count uint16 values from offset in kU16.
    class U16List {
    public:
        size_t size() const { return count_; }
        uint16_t operator[](size_t i) const {
            uint16_t v;
            std::memcpy(&v, base_ + 2 * i, 2);
            return v;
        }

    private:
        friend class CompiledFile;
        const uint8_t* base_ = nullptr;
        size_t count_ = 0;
    };

    std::string_view string(uint32_t id) const;
    U16List list(uint32_t offset, size_t count) const;
    // count letters from offset in kLetters.
    const uint8_t* letters(uint32_t offset, size_t count) const {
        return letters_.span(offset, count);
    }
    // Copies predicate set index into out (predicateWords() words).
    void predicateSet(uint32_t index, uint64_t* out) const;
    uint32_t predicateWords() const { return predicateWords_; }
    const std::string& name() const { return name_; }
    size_t size() const { return size_; }

    Table<uint32_t> alphabet, tags, regexes;
    Table<uint8_t> fold;
    Table<uint16_t> globalTemplates;
    Table<Lexeme> lexemes;
    Table<Sublexeme> sublexemes;
    Table<Node> stemNodes, flexNodes;
    Table<Edge> stemEdges, flexEdges;
    Table<Paradigm> paradigms;
    Table<Flex> flexes;
    Table<Piece> pieces;
    Table<Predicate> predicates;
    Table<Template> templates;
    Table<Condition> conditions;
    Table<Rule> rules;

    // Throws the error for records that contradict each other.
    [[noreturn]] void damaged(const char* what) const;

private:
    CompiledFile() = default;
    void parse(const std::string& name, Checksum checksum);
    template <typename T>
    void bind(Table<T>& table, uint32_t id, const char* what);

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
    std::string name_;
    uint32_t predicateWords_ = 0;
    Table<uint32_t> stringIndex_;
    Table<uint8_t> stringData_, letters_;
    Table<uint16_t> u16_;
    Table<uint64_t> predicateSets_;
};

}  // namespace morph::format
