// vrk publish --format dsl: the .dsl file of each direction. A card is its headword lines, one
// for every word that leads to it, then its article.

#include <algorithm>
#include <string>
#include <string_view>

#include "text/Utf8.h"
#include "tools/vrk/PublishStaging.h"
#include "tools/vrk/PublishText.h"
#include "tools/vrk/PublishWriter.h"

namespace vrk::publishing {

namespace {

namespace fs = std::filesystem;

// One DSL file: UTF-16LE with a byte order mark, headers, then cards of headword lines at the
// margin and indented article lines.
class DslFile {
public:
    DslFile(const fs::path& dir, const Names::Book& book, const char* from, const char* to)
        : file_(dir / (book.stem + ".dsl")) {
        buffer_.push_back(char16_t(0xFEFF));
        header(u"#NAME", book.title);
        header(u"#INDEX_LANGUAGE", from);
        header(u"#CONTENTS_LANGUAGE", to);
        buffer_ += u"\r\n";
    }

    void headword(std::u16string_view w) {
        escape(w, true);
        buffer_ += u"\r\n";
    }
    void line(std::u16string_view text, bool bold = false) {
        buffer_ += u"\t";
        if (bold) buffer_ += u"[b]";
        escape(text, false);
        if (bold) buffer_ += u"[/b]";
        buffer_ += u"\r\n";
    }
    void article(std::u16string_view text) {
        forEachLine(text, [&](std::u16string_view l) { line(l); });
        buffer_ += u"\r\n";  // a blank line between cards, for people reading the file
        if (buffer_.size() >= (1 << 15)) flush();
    }
    void finish() {
        flush();
        file_.close();
    }

private:
    void header(std::u16string_view name, std::string_view value) {
        buffer_ += name;
        buffer_ += u" \"";
        std::u16string v = *text::toUtf16(value);
        std::replace(v.begin(), v.end(), u'"', u'\'');
        buffer_ += v;
        buffer_ += u"\"\r\n";
    }

    // Every character with a meaning in DSL gets a backslash; so does a leading '#' or blank of a
    // headword, which would make it a header or an article line.
    void escape(std::u16string_view s, bool isHeadword) {
        for (size_t i = 0; i < s.size(); ++i) {
            char16_t c = s[i];
            if (std::u16string_view(u"[]{}~@\\#^();<>").find(c) != std::u16string_view::npos ||
                (isHeadword && i == 0 && c == u' '))
                buffer_ += u'\\';
            buffer_ += c;
        }
    }

    void flush() {
        std::string bytes(buffer_.size() * 2, '\0');
        for (size_t i = 0; i < buffer_.size(); ++i) {
            bytes[2 * i] = char(buffer_[i] & 0xFF);
            bytes[2 * i + 1] = char(buffer_[i] >> 8);
        }
        file_.write(bytes);
        buffer_.clear();
    }

    File file_;
    std::u16string buffer_;
};

class DslWriter : public DirectionsWriter<DslFile> {
public:
    DslWriter(const fs::path& dir, const Names& names, bool udmRus, bool rusUdm, Summary& summary)
        : DirectionsWriter(summary) {
        if (udmRus) udmRus_ = std::make_unique<DslFile>(dir, names.udmRus(), "Udmurt", "Russian");
        if (rusUdm) rusUdm_ = std::make_unique<DslFile>(dir, names.rusUdm(), "Russian", "Udmurt");
    }

    void add(const Entry& e) override {
        if (udmRus_) {
            udmRus_->headword(e.headword);
            // Further headword lines: readers find the card by any of them.
            for (const auto& f : e.forms)
                udmRus_->headword(f);
            summary_.forms += e.forms.size();
            udmRus_->article(*e.article);
        }
        if (rusUdm_ && !e.russian.empty()) {
            // One card per entry, its Russian words as the card's headwords: readers gather the
            // cards of one word, in file order.
            for (const auto& w : e.russian)
                rusUdm_->headword(w);
            rusUdm_->line(e.headword, true);
            rusUdm_->article(*e.article);
            summary_.russianWords += e.russian.size();
        }
    }
};

}  // namespace

std::unique_ptr<Writer> makeDslWriter(const fs::path& dir, const Names& names, bool udmRus,
                                      bool rusUdm, Summary& summary) {
    return std::make_unique<DslWriter>(dir, names, udmRus, rusUdm, summary);
}

}  // namespace vrk::publishing
