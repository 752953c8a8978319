#pragma once

// Inside the grammar compiler: the pools and tries the compiled file is made of, and the
// writer that lays its sections out.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "morph/MorphError.h"
#include "morph/format/Checksum.h"
#include "morph/format/Layout.h"

namespace morph::compile::detail {

using namespace morph::format;

// ---- strings, letters, tags, lists
// ---------------------------------------------------------------

class Strings {
public:
    uint32_t id(const std::string& s) {
        auto it = ids_.find(s);
        if (it != ids_.end()) return it->second;
        uint32_t id = static_cast<uint32_t>(offsets_.size());
        offsets_.push_back(static_cast<uint32_t>(data_.size()));
        data_ += s;
        ids_.emplace(s, id);
        return id;
    }
    std::vector<uint32_t> index() const {
        std::vector<uint32_t> v = offsets_;
        v.push_back(static_cast<uint32_t>(data_.size()));
        return v;
    }
    const std::string& data() const { return data_; }

private:
    std::unordered_map<std::string, uint32_t> ids_;
    std::vector<uint32_t> offsets_;
    std::string data_;
};

class Lists {
public:
    uint32_t add(const std::vector<uint16_t>& items) {
        if (items.empty()) return 0;
        uint32_t at = static_cast<uint32_t>(u16_.size());
        u16_.insert(u16_.end(), items.begin(), items.end());
        return at;
    }
    const std::vector<uint16_t>& data() const { return u16_; }

private:
    std::vector<uint16_t> u16_;
};

inline uint16_t narrow16(size_t v, const char* what) {
    if (v > 0xFFFF)
        throw Error(std::string("the grammar has too many ") + what + " for the format");
    return static_cast<uint16_t>(v);
}
inline uint8_t narrow8(size_t v, const char* what) {
    if (v > 0xFF) throw Error(std::string("the grammar has ") + what + " too long for the format");
    return static_cast<uint8_t>(v);
}

// ---- tries -------------------------------------------------------------------------------------

class Trie {
public:
    Trie() { nodes_.emplace_back(); }
    void insert(const std::vector<uint8_t>& key, uint32_t item) {
        int n = 0;
        for (uint8_t c : key) {
            auto it = nodes_[n].kids.find(c);
            if (it == nodes_[n].kids.end()) {
                int fresh = static_cast<int>(nodes_.size());
                nodes_[n].kids.emplace(c, fresh);
                nodes_.emplace_back();
                n = fresh;
            } else {
                n = it->second;
            }
        }
        nodes_[n].items.push_back(item);
    }
    // Appends the trie in breadth-first order; items are renumbered so that each node's are
    // contiguous from itemBase. Returns the items in their new order.
    std::vector<uint32_t> flatten(std::vector<Node>& nodes, std::vector<Edge>& edges,
                                  uint32_t itemBase) const {
        std::vector<int> order{0};
        std::vector<uint32_t> numberOf(nodes_.size());
        for (size_t i = 0; i < order.size(); ++i)
            for (const auto& [c, kid] : nodes_[order[i]].kids)
                order.push_back(kid);
        uint32_t base = static_cast<uint32_t>(nodes.size());
        for (size_t i = 0; i < order.size(); ++i)
            numberOf[order[i]] = base + i;
        std::vector<uint32_t> items;
        for (int n : order) {
            Node out{};
            out.firstEdge = static_cast<uint32_t>(edges.size());
            out.edgeCount = static_cast<uint32_t>(nodes_[n].kids.size());
            out.firstItem = itemBase + static_cast<uint32_t>(items.size());
            out.itemCount = static_cast<uint32_t>(nodes_[n].items.size());
            for (const auto& [c, kid] : nodes_[n].kids) {
                Edge e{};
                e.target = numberOf[kid];
                e.letter = c;
                edges.push_back(e);
            }
            items.insert(items.end(), nodes_[n].items.begin(), nodes_[n].items.end());
            nodes.push_back(out);
        }
        return items;
    }

private:
    struct N {
        std::map<uint8_t, int> kids;
        std::vector<uint32_t> items;
    };
    std::vector<N> nodes_;
};

// ---- the file
// ------------------------------------------------------------------------------------

class FileWriter {
public:
    template <typename T>
    void records(uint32_t id, const std::vector<T>& v) {
        std::string bytes(v.size() * sizeof(T), '\0');
        if (!v.empty()) std::memcpy(bytes.data(), v.data(), bytes.size());
        sections_.push_back({id, static_cast<uint32_t>(sizeof(T)), std::move(bytes)});
    }
    void blob(uint32_t id, std::string bytes) { sections_.push_back({id, 1, std::move(bytes)}); }

    std::string finish(uint32_t predicateWords) const {
        Header h{};
        std::memcpy(h.magic, kMagic, sizeof kMagic);
        h.version = kVersion;
        h.sectionCount = static_cast<uint32_t>(sections_.size());
        h.predicateWords = predicateWords;
        uint64_t at = sizeof(Header) + sections_.size() * sizeof(SectionEntry);
        std::vector<SectionEntry> table;
        for (const auto& s : sections_) {
            at = (at + 7) & ~uint64_t(7);
            SectionEntry e{};
            e.id = s.id;
            e.recordSize = s.recordSize;
            e.offset = at;
            e.size = s.bytes.size();
            table.push_back(e);
            at += s.bytes.size();
        }
        h.fileSize = at;
        std::string out(at, '\0');
        std::memcpy(out.data(), &h, sizeof h);
        std::memcpy(out.data() + sizeof h, table.data(), table.size() * sizeof(SectionEntry));
        for (size_t i = 0; i < sections_.size(); ++i)
            if (!sections_[i].bytes.empty())
                std::memcpy(out.data() + table[i].offset, sections_[i].bytes.data(),
                            sections_[i].bytes.size());
        sealChecksum(out);
        return out;
    }

private:
    struct Section {
        uint32_t id;
        uint32_t recordSize;
        std::string bytes;
    };
    std::vector<Section> sections_;
};

}  // namespace morph::compile::detail
