// vrk publish --format stardict: the .ifo, .idx and .dict.dz of each direction. A book takes each
// article once (piece) and then every word that leads to it (word).

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <unistd.h>

#include "morph/Analyzer.h"
#include "text/Utf8.h"
#include "tools/vrk/Dictzip.h"
#include "tools/vrk/Progress.h"
#include "tools/vrk/PublishStaging.h"
#include "tools/vrk/PublishText.h"
#include "tools/vrk/PublishWriter.h"

namespace vrk::publishing {

namespace {

namespace fs = std::filesystem;

// StarDict's index order: ASCII letters compared without case first, then the bytes.
int starDictCompare(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

void putBe32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(char((v >> s) & 0xFF));
}

// One StarDict dictionary: .ifo, .idx and .dict.dz. A headword stands once in the index, with the
// articles of all entries that carry it joined by a blank line, in table order: StarDict readers
// such as sdcv show one article per word and dictionary. To join them without holding article
// text in memory, each article goes to an uncompressed scratch file as it is read; at the end
// the pieces are copied from there into the .dict.dz in index order.
class StarDictBook {
public:
    StarDictBook(const fs::path& dir, Names::Book book)
        : dir_(dir),
          base_(std::move(book.stem)),
          title_(std::move(book.title)),
          description_(std::move(book.description)),
          scratchPath_(dir / (base_ + ".pieces")),
          dict_((dir / (base_ + ".dict.dz")).string()) {
        scratch_ = std::fopen(scratchPath_.c_str(), "w+b");
        if (!scratch_) throw std::runtime_error("cannot create '" + scratchPath_.string() + "'");
    }
    ~StarDictBook() {
        if (scratch_) std::fclose(scratch_);
        std::error_code ec;
        fs::remove(scratchPath_, ec);
    }

    // Stores one article; returns its place, for the words that lead to it.
    std::pair<uint64_t, uint64_t> piece(std::string_view text) {
        if (std::fwrite(text.data(), 1, text.size(), scratch_) != text.size())
            throw std::runtime_error("cannot write '" + scratchPath_.string() + "'");
        uint64_t at = scratchSize_;
        scratchSize_ += text.size();
        return {at, text.size()};
    }

    // False when the word is too long for the format (256 bytes and more).
    bool word(std::string_view word, std::pair<uint64_t, uint64_t> where) {
        if (word.size() >= 256) return false;
        rows_.add(word, where.first, where.second);
        return true;
    }

    // Another word for the word added last (which must have been added): it goes into the
    // index beside the headwords, leading to the same article. Not into a .syn file: sdcv reads
    // a .syn whole at every start (a second and 175 MB for a million forms), while it looks an
    // index up through a small cache of page offsets.
    bool synonym(std::string_view word) {
        if (word.size() >= 256 || rows_.size() == 0) return false;
        synonyms_.add(word, rows_.size() - 1, 0);
        return true;
    }

    size_t wordCount() const { return words_; }
    size_t synonymCount() const { return synonymCount_; }  // after finish()

    void finish() {
        if (std::fflush(scratch_) != 0)
            throw std::runtime_error("cannot write '" + scratchPath_.string() + "'");
        std::vector<uint32_t> order(rows_.size());
        std::iota(order.begin(), order.end(), 0u);
        auto& rows = rows_.rows();
        // Equal words keep the order they came in: the table's.
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return starDictCompare(rows_.word(rows[a]), rows_.word(rows[b])) < 0;
        });
        std::string buffer;
        std::vector<Place> places;
        std::vector<uint32_t> placeOfRow(rows.size());
        // Most of the compressing happens here, after the rows are read.
        Progress progress("write " + base_, order.size());
        for (size_t k = 0; k < order.size();) {
            progress.update(k);
            std::string_view w = rows_.word(rows[order[k]]);
            uint64_t at = dict_.size();
            const uint32_t row = order[k];
            for (size_t first = k; k < order.size() && rows_.word(rows[order[k]]) == w; ++k) {
                if (k > first) dict_.write("\n\n");
                copyPiece(rows[order[k]], buffer);
                placeOfRow[order[k]] = uint32_t(places.size());
            }
            if (dict_.size() > UINT32_MAX)
                throw std::runtime_error(
                    "the articles exceed the 4 GB that a StarDict index can address");
            places.push_back({row, uint32_t(at), uint32_t(dict_.size() - at)});
        }
        progress.done();
        dict_.finish();
        const uint64_t idxSize = writeIndex(places, placeOfRow);
        std::string ifo = "StarDict's dict ifo file\nversion=2.4.2\n";
        ifo += "wordcount=" + std::to_string(words_) + "\n";
        ifo += "idxfilesize=" + std::to_string(idxSize) + "\n";
        ifo += "bookname=" + title_ + "\n";
        ifo += "description=" + description_ + "\n";
        ifo += "sametypesequence=m\n";
        File ifoFile(dir_ / (base_ + ".ifo"));
        ifoFile.write(ifo);
        ifoFile.close();
    }

private:
    // A headword's article in the .dict, for its own index entry and its forms'.
    struct Place {
        uint32_t word;  // the row whose word it is
        uint32_t at, size;
    };

    // The .idx: each headword with the place of its article, and each form with its headword's,
    // in StarDict's order. A form that leads to one place twice stands once. A form that is some
    // headword but for case is left out: readers that fold case would show it before the headword
    // (Адыгея, behind the form адыгея of адыгей).
    uint64_t writeIndex(const std::vector<Place>& places, const std::vector<uint32_t>& placeOfRow) {
        struct Item {
            std::string_view word;
            uint32_t place;
            bool form;
        };
        std::vector<Item> items;
        items.reserve(places.size() + synonyms_.size());
        std::unordered_set<std::string> headwords;
        for (uint32_t p = 0; p < places.size(); ++p) {
            std::string_view w = rows_.word(rows_.rows()[places[p].word]);
            items.push_back({w, p, false});
            headwords.insert(morph::normalizedSpelling(w));
        }
        for (const IndexRow& r : synonyms_.rows()) {
            std::string_view w = synonyms_.word(r);
            if (headwords.count(morph::normalizedSpelling(w))) continue;
            items.push_back({w, placeOfRow[r.dataOffset], true});
        }
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            int c = starDictCompare(a.word, b.word);
            if (c != 0) return c < 0;
            if (a.form != b.form) return !a.form;
            return a.place < b.place;
        });
        File file(dir_ / (base_ + ".idx"));
        std::string out;
        uint64_t size = 0;
        const Item* last = nullptr;
        for (const Item& it : items) {
            if (last && last->form && it.form && last->place == it.place && last->word == it.word)
                continue;
            last = &it;
            out += it.word;
            out.push_back('\0');
            putBe32(out, places[it.place].at);
            putBe32(out, places[it.place].size);
            ++words_;
            synonymCount_ += it.form;
            if (out.size() >= (1 << 16)) {
                size += out.size();
                file.write(out);
                out.clear();
            }
        }
        size += out.size();
        file.write(out);
        file.close();
        return size;
    }

    void copyPiece(const IndexRow& r, std::string& buffer) {
        buffer.resize(r.dataLength);
        if (r.dataLength && ::pread(fileno(scratch_), buffer.data(), r.dataLength,
                                    off_t(r.dataOffset)) != ssize_t(r.dataLength))
            throw std::runtime_error("cannot read '" + scratchPath_.string() + "'");
        dict_.write(buffer);
    }

    fs::path dir_;
    std::string base_, title_, description_;
    fs::path scratchPath_;
    std::FILE* scratch_ = nullptr;
    uint64_t scratchSize_ = 0;
    DictzipWriter dict_;
    IndexRows rows_, synonyms_;  // a synonym's dataOffset: its headword's row
    size_t words_ = 0, synonymCount_ = 0;
};

// Udmurt-Russian: the Udmurt headwords and their articles. Russian-Udmurt: a second dictionary
// whose words are the Russian words, each article the Udmurt headword and article of every
// entry that carries the word.
class StarDictWriter : public DirectionsWriter<StarDictBook> {
public:
    StarDictWriter(const fs::path& dir, const Names& names, bool udmRus, bool rusUdm,
                   Summary& summary)
        : DirectionsWriter(summary) {
        if (udmRus) udmRus_ = std::make_unique<StarDictBook>(dir, names.udmRus());
        if (rusUdm) rusUdm_ = std::make_unique<StarDictBook>(dir, names.rusUdm());
    }

    void add(const Entry& e) override {
        std::string headword = text::toUtf8(e.headword);
        if (udmRus_) {
            text_.clear();
            appendArticleUtf8(text_, *e.article);
            if (!udmRus_->word(headword, udmRus_->piece(text_))) {
                ++summary_.tooLong;
            } else {
                for (const auto& f : e.forms)
                    udmRus_->synonym(text::toUtf8(f));
            }
        }
        if (rusUdm_ && !e.russian.empty()) {
            text_ = headword + "\n";
            appendArticleUtf8(text_, *e.article);
            auto where = rusUdm_->piece(text_);
            for (const auto& r : e.russian)
                if (rusUdm_->word(text::toUtf8(r), where)) ++summary_.russianWords;
        }
    }

    void finish() override {
        DirectionsWriter::finish();
        // The forms the index holds beside the headwords: each once, none that is a headword.
        if (udmRus_) summary_.forms = udmRus_->synonymCount();
    }

private:
    std::string text_;
};

}  // namespace

std::unique_ptr<Writer> makeStarDictWriter(const fs::path& dir, const Names& names, bool udmRus,
                                           bool rusUdm, Summary& summary) {
    return std::make_unique<StarDictWriter>(dir, names, udmRus, rusUdm, summary);
}

}  // namespace vrk::publishing
