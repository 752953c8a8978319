// vrk publish --format dictd: the .index and .dict.dz of each direction. A database takes each
// definition once and then an index row for every word that leads to it.

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

#include "text/Utf8.h"
#include "tools/vrk/Dictzip.h"
#include "tools/vrk/PublishStaging.h"
#include "tools/vrk/PublishText.h"
#include "tools/vrk/PublishWriter.h"

namespace vrk::publishing {

namespace {

namespace fs = std::filesystem;

std::string base64Number(uint64_t v) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[v & 63]);
        v >>= 6;
    } while (v);
    return out;
}

// RFC 2229 allows a protocol line 1024 bytes, CR LF included. dictd sends a definition's lines
// as they are (a leading dot doubled), and the dict client breaks a longer one into single bytes.
constexpr size_t kDictdLineBytes = 1000;

// One line of UTF-8 text as lines of at most kDictdLineBytes: broken at the last blank that
// fits, which the break replaces, or else between two characters.
void appendDictdLine(std::string& out, std::string_view line) {
    while (line.size() > kDictdLineBytes) {
        size_t cut = line.rfind(' ', kDictdLineBytes), next = cut + 1;
        if (cut == std::string_view::npos || cut == 0) {
            cut = kDictdLineBytes;
            while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
                --cut;
            next = cut;
        }
        out.append(line.substr(0, cut));
        out.push_back('\n');
        line.remove_prefix(next);
    }
    out.append(line);
}

// One database for dictd: the .dict.dz of definitions (headword line, then the article) and
// the .index, sorted by byte on the lower-case search key, as dictd searches a UTF-8 database
// whose headers say "utf8" and "allchars".
class DictdDatabase {
public:
    DictdDatabase(const fs::path& dir, const Names::Book& book)
        : indexPath_(dir / (book.stem + ".index")),
          data_((dir / (book.stem + ".dict.dz")).string()) {
        header("00-database-allchars", "");
        header("00-database-info", book.description);
        header("00-database-short", book.title);
        header("00-database-utf8", "");
    }

    // Writes one definition; returns where it lies, for the index rows that lead to it.
    std::pair<uint64_t, uint64_t> definition(std::u16string_view headword,
                                             std::u16string_view article) {
        text_.clear();
        line_.clear();
        text::appendUtf8(line_, headword);
        appendDictdLine(text_, line_);
        forEachLine(article, [&](std::u16string_view l) {
            line_.clear();
            text::appendUtf8(line_, l);
            text_.push_back('\n');
            appendDictdLine(text_, line_);
        });
        text_.push_back('\n');
        uint64_t at = data_.size();
        data_.write(text_);
        return {at, text_.size()};
    }

    void index(std::u16string_view word, std::pair<uint64_t, uint64_t> where) {
        std::string key = lowerUtf8(word), shown = text::toUtf8(word);
        rows_.add(key, where.first, where.second);
        shown_.add(shown == key ? std::string_view() : std::string_view(shown), 0, 0);
    }

    void finish() {
        data_.finish();
        std::vector<uint32_t> order(rows_.size());
        std::iota(order.begin(), order.end(), 0u);
        auto& rows = rows_.rows();
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return rows_.word(rows[a]) < rows_.word(rows[b]);
        });
        File f(indexPath_);
        std::string out;
        for (uint32_t i : order) {
            out += rows_.word(rows[i]);
            out +=
                '\t' + base64Number(rows[i].dataOffset) + '\t' + base64Number(rows[i].dataLength);
            std::string_view shown = shown_.word(shown_.rows()[i]);
            if (!shown.empty()) {
                out.push_back('\t');
                out += shown;
            }
            out.push_back('\n');
            if (out.size() >= (1 << 16)) {
                f.write(out);
                out.clear();
            }
        }
        f.write(out);
        f.close();
    }

private:
    void header(const std::string& key, const std::string& value) {
        std::string text = key + "\n";
        if (!value.empty()) text += "    " + value + "\n";
        rows_.add(key, data_.size(), text.size());
        shown_.add({}, 0, 0);
        data_.write(text);
    }

    fs::path indexPath_;
    DictzipWriter data_;
    IndexRows rows_, shown_;  // search keys; the headword as written when it differs
    std::string text_, line_;
};

class DictdWriter : public DirectionsWriter<DictdDatabase> {
public:
    DictdWriter(const fs::path& dir, const Names& names, bool udmRus, bool rusUdm, Summary& summary)
        : DirectionsWriter(summary) {
        if (udmRus) udmRus_ = std::make_unique<DictdDatabase>(dir, names.udmRus());
        if (rusUdm) rusUdm_ = std::make_unique<DictdDatabase>(dir, names.rusUdm());
    }

    void add(const Entry& e) override {
        if (udmRus_) {
            auto where = udmRus_->definition(e.headword, *e.article);
            udmRus_->index(e.headword, where);
            for (const auto& f : e.forms)
                udmRus_->index(f, where);
            summary_.forms += e.forms.size();
        }
        if (rusUdm_ && !e.russian.empty()) {
            auto where = rusUdm_->definition(e.headword, *e.article);
            for (const auto& w : e.russian)
                rusUdm_->index(w, where);
            summary_.russianWords += e.russian.size();
        }
    }
};

}  // namespace

std::unique_ptr<Writer> makeDictdWriter(const fs::path& dir, const Names& names, bool udmRus,
                                        bool rusUdm, Summary& summary) {
    return std::make_unique<DictdWriter>(dir, names, udmRus, rusUdm, summary);
}

}  // namespace vrk::publishing
