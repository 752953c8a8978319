#include "morph/format/CompiledFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "morph/format/Checksum.h"

namespace morph::format {

namespace {

const char* sectionName(uint32_t id) {
    switch (id) {
        case kStringIndex:
            return "string index";
        case kStringData:
            return "strings";
        case kAlphabet:
            return "alphabet";
        case kFold:
            return "letter folding";
        case kLetters:
            return "letters";
        case kTags:
            return "tags";
        case kU16:
            return "lists";
        case kLexemes:
            return "lexemes";
        case kSublexemes:
            return "stems";
        case kStemNodes:
            return "stem trie";
        case kStemEdges:
            return "stem trie edges";
        case kParadigms:
            return "paradigms";
        case kFlexNodes:
            return "flexion tries";
        case kFlexEdges:
            return "flexion trie edges";
        case kFlexes:
            return "flexions";
        case kPieces:
            return "flexion pieces";
        case kPredicates:
            return "conditions";
        case kPredicateSets:
            return "condition sets";
        case kRegexes:
            return "regular expressions";
        case kTemplates:
            return "rejected analyses";
        case kConditions:
            return "template conditions";
        case kRules:
            return "lexical rules";
        case kGlobalTemplates:
            return "general rejected analyses";
        default:
            return "section";
    }
}

}  // namespace

void CompiledFile::damaged(const char* what) const {
    throw Error(name_ + " is damaged: its " + what +
                " do not hold together; compile the grammar again");
}

CompiledFile::~CompiledFile() {
    if (mapped_ && data_) munmap(const_cast<uint8_t*>(data_), size_);
}

std::shared_ptr<const CompiledFile> CompiledFile::open(const std::filesystem::path& path) {
    std::string name = path.string();
    // Not blocking: a FIFO would wait for a writer before it could be told from a file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        int e = errno;
        throw Error("cannot open the compiled grammar " + name + ": " + std::strerror(e));
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = errno;
        ::close(fd);
        const char* why = S_ISDIR(st.st_mode)    ? "it is a folder"
                          : S_ISFIFO(st.st_mode) ? "it is a pipe, not a file"
                          : S_ISREG(st.st_mode)  ? std::strerror(e)
                                                 : "it is a device or socket, not a file";
        throw Error("cannot open the compiled grammar " + name + ": " + why);
    }
    std::shared_ptr<CompiledFile> f(new CompiledFile);
    f->size_ = static_cast<size_t>(st.st_size);
    if (f->size_ < sizeof(Header)) {
        ::close(fd);
        throw Error(name + " is not a compiled grammar: too short (" + std::to_string(f->size_) +
                    " bytes)");
    }
    // Before the checksum reads it all.
    if (uint64_t(st.st_size) > kMaxFileSize) {
        ::close(fd);
        throw Error(name + " is not a compiled grammar: " + std::to_string(st.st_size) +
                    " bytes, more than any grammar has");
    }
    void* p = mmap(nullptr, f->size_, PROT_READ, MAP_PRIVATE, fd, 0);
    int e = errno;
    ::close(fd);
    if (p == MAP_FAILED)
        throw Error("cannot map the compiled grammar " + name + ": " + std::strerror(e));
    f->data_ = static_cast<const uint8_t*>(p);
    f->mapped_ = true;
    f->parse(name, Checksum::Compare);
    return f;
}

std::shared_ptr<const CompiledFile> CompiledFile::fromBytes(std::string_view bytes,
                                                            const std::string& name,
                                                            Checksum checksum) {
    std::shared_ptr<CompiledFile> f(new CompiledFile);
    f->data_ = reinterpret_cast<const uint8_t*>(bytes.data());
    f->size_ = bytes.size();
    f->parse(name, checksum);
    return f;
}

void CompiledFile::parse(const std::string& name, Checksum checksum) {
    name_ = name;
    if (size_ < sizeof(Header))
        throw Error(name + " is not a compiled grammar: too short (" + std::to_string(size_) +
                    " bytes)");
    Header h;
    std::memcpy(&h, data_, sizeof h);
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0)
        throw Error(name + " is not a compiled grammar (it does not start with its mark)");
    if (h.version != kVersion)
        throw Error(name + " is a compiled grammar of format version " + std::to_string(h.version) +
                    "; this program reads version " + std::to_string(kVersion) +
                    ": compile the grammar again");
    if (size_ > kMaxFileSize)
        throw Error(name + " is not a compiled grammar: " + std::to_string(size_) +
                    " bytes, more than any grammar has");
    if (h.fileSize != size_)
        throw Error(name + " is truncated or damaged: it has " + std::to_string(size_) +
                    " bytes where its header says " + std::to_string(h.fileSize));
    if (checksum == Checksum::Compare && fileChecksum(data_, size_) != h.checksum)
        throw Error(name +
                    " is damaged: its bytes do not match the checksum it was written with; "
                    "compile the grammar again");
    if (h.sectionCount > kMaxSections ||
        sizeof(Header) + uint64_t(h.sectionCount) * sizeof(SectionEntry) > size_)
        throw Error(name + " is damaged: its section table does not fit the file");
    if (h.predicateWords == 0 || h.predicateWords > 8)
        throw Error(name + " is damaged: bad condition set size");
    predicateWords_ = h.predicateWords;
    // Sections must lie inside the file.
    for (uint32_t i = 0; i < h.sectionCount; ++i) {
        SectionEntry e;
        std::memcpy(&e, data_ + sizeof(Header) + i * sizeof(SectionEntry), sizeof e);
        if (e.offset > size_ || e.size > size_ - e.offset || e.offset % 8 != 0)
            throw Error(name + " is truncated or damaged: its " + sectionName(e.id) +
                        " lie outside the file");
    }
    bind(stringIndex_, kStringIndex, "string index");
    bind(stringData_, kStringData, "strings");
    bind(alphabet, kAlphabet, "alphabet");
    bind(fold, kFold, "letter folding");
    bind(letters_, kLetters, "letters");
    bind(tags, kTags, "tags");
    bind(u16_, kU16, "lists");
    bind(lexemes, kLexemes, "lexemes");
    bind(sublexemes, kSublexemes, "stems");
    bind(stemNodes, kStemNodes, "stem trie");
    bind(stemEdges, kStemEdges, "stem trie edges");
    bind(paradigms, kParadigms, "paradigms");
    bind(flexNodes, kFlexNodes, "flexion tries");
    bind(flexEdges, kFlexEdges, "flexion trie edges");
    bind(flexes, kFlexes, "flexions");
    bind(pieces, kPieces, "flexion pieces");
    bind(predicates, kPredicates, "conditions");
    bind(predicateSets_, kPredicateSets, "condition sets");
    bind(regexes, kRegexes, "regular expressions");
    bind(templates, kTemplates, "rejected analyses");
    bind(conditions, kConditions, "template conditions");
    bind(rules, kRules, "lexical rules");
    bind(globalTemplates, kGlobalTemplates, "general rejected analyses");
    if (stringIndex_.size() == 0 || stemNodes.size() == 0)
        throw Error(name + " is damaged: it has no strings or no stem trie");
    if (fold.size() != alphabet.size() + 1 || alphabet.size() > kMaxLetters)
        throw Error(name + " is damaged: its alphabet and letter folding disagree");
    if (predicateSets_.size() % predicateWords_ != 0)
        throw Error(name + " is damaged: its condition sets are cut short");
}

template <typename T>
void CompiledFile::bind(Table<T>& table, uint32_t id, const char* what) {
    Header h;
    std::memcpy(&h, data_, sizeof h);
    for (uint32_t i = 0; i < h.sectionCount; ++i) {
        SectionEntry e;
        std::memcpy(&e, data_ + sizeof(Header) + i * sizeof(SectionEntry), sizeof e);
        if (e.id != id) continue;
        if (e.recordSize != sizeof(T) || e.size % sizeof(T) != 0)
            throw Error(name_ + " is damaged: its " + what + " have records of the wrong size");
        table.file_ = this;
        table.base_ = data_ + e.offset;
        table.count_ = e.size / sizeof(T);
        table.name_ = what;
        return;
    }
    throw Error(name_ + " is damaged or of another kind: it has no " + what);
}

std::string_view CompiledFile::string(uint32_t id) const {
    if (id + 1ull >= stringIndex_.size() + 0ull) damaged("strings");
    uint32_t from = stringIndex_[id], to = stringIndex_[id + 1];
    if (from > to || to > stringData_.size()) damaged("strings");
    return std::string_view(reinterpret_cast<const char*>(stringData_.span(from, to - from)),
                            to - from);
}

CompiledFile::U16List CompiledFile::list(uint32_t offset, size_t count) const {
    U16List l;
    if (count == 0) return l;
    l.base_ = u16_.span(offset, count);
    l.count_ = count;
    return l;
}

void CompiledFile::predicateSet(uint32_t index, uint64_t* out) const {
    std::memcpy(out, predicateSets_.span(uint64_t(index) * predicateWords_, predicateWords_),
                predicateWords_ * sizeof(uint64_t));
}

}  // namespace morph::format
