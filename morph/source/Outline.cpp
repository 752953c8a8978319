#include "morph/source/Outline.h"

#include "text/Blank.h"

namespace morph::source {

namespace {

struct Line {
    std::string_view text;
    int number;
};

class Reader {
public:
    Reader(std::vector<Line> lines, const std::string& file, std::vector<std::string>& warnings)
        : lines_(std::move(lines)), file_(file), warnings_(warnings) {}

    std::vector<Item> level(size_t& i, size_t indent) {
        std::vector<Item> items;
        bool skipNext = false;
        while (i < lines_.size()) {
            std::string_view s = lines_[i].text;
            if (text::isBlank(s, text::Blanks::Ascii)) {
                ++i;
                continue;
            }
            size_t spaces = 0;
            while (spaces < s.size() && s[spaces] == ' ')
                ++spaces;
            size_t p = spaces;
            bool dash = p < s.size() && s[p] == '-';
            if (dash) ++p;
            size_t nameStart = p;
            while (p < s.size() && s[p] != ' ' && s[p] != ':')
                ++p;
            bool ok = p > nameStart && (p == s.size() || s[p] == ':');
            if (!ok) {
                warn(i, "not a key and value");
                skipNext = true;
                ++i;
                continue;
            }
            if (spaces < indent) return items;
            if (spaces > indent) {
                warn(i, "indented deeper than its place");
                skipNext = true;
                ++i;
                continue;
            }
            Item item;
            item.name = std::string(s.substr(nameStart, p - nameStart));
            item.line = lines_[i].number;
            if (p < s.size()) {
                std::string_view v = s.substr(p + 1);
                while (!v.empty() && v.front() == ' ')
                    v.remove_prefix(1);
                while (!v.empty() && v.back() == ' ')
                    v.remove_suffix(1);
                item.value = std::string(v);
            }
            ++i;
            if (dash) {
                item.block = true;
                item.content = level(i, indent + 1);
            }
            if (!skipNext) items.push_back(std::move(item));
            skipNext = false;
        }
        return items;
    }

private:
    void warn(size_t i, const char* what) {
        warnings_.push_back(file_ + ":" + std::to_string(lines_[i].number) + ": " + what +
                            ", left out with the item after it");
    }

    std::vector<Line> lines_;
    const std::string& file_;
    std::vector<std::string>& warnings_;
};

}  // namespace

std::vector<Item> readOutline(std::string_view text, const std::string& fileName,
                              std::vector<std::string>& warnings) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<Line> lines;
    int number = 0;
    while (!text.empty() || number == 0) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == '\r' || line.front() == '\n'))
            line.remove_prefix(1);
        // A comment runs from '#' to the end, with the spaces before it.
        size_t hash = line.find('#');
        if (hash != std::string_view::npos) {
            while (hash > 0 && line[hash - 1] == ' ')
                --hash;
            line = line.substr(0, hash);
        }
        lines.push_back({line, number});
        if (end == std::string_view::npos) break;
    }
    size_t i = 0;
    return Reader(std::move(lines), fileName, warnings).level(i, 0);
}

}  // namespace morph::source
