#include "platform/db/FilterExpression.h"

#include <utility>

#include "jet/Error.h"
#include "platform/db/LikePattern.h"
#include "platform/db/RowTable.h"
#include "platform/db/ValueText.h"
#include "text/Blank.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace db {

namespace {

// --- Parsing the expression.

struct Token {
    enum Type { End, Word, Name, Text, LParen, RParen, Equal, NotEqual } type = End;
    std::u16string text;
};

}  // namespace

struct FilterExpression::Node {
    enum Kind { Compare, And, Or } kind = Compare;
    size_t column = 0;
    LikePattern matcher;
    std::unique_ptr<Node> left, right;
};

namespace {

using Node = FilterExpression::Node;

class Parser {
public:
    Parser(std::u16string_view text, const std::vector<std::u16string>& columns)
        : text_(text), columns_(columns) {
        advance();
    }

    std::unique_ptr<Node> parse() {
        auto node = parseOr();
        if (token_.type != Token::End) unexpected();
        return node;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw jet::Error("Syntax error in the filter expression '" + text::toUtf8(text_) +
                         "': " + why + ".");
    }
    [[noreturn]] void unexpected() const {
        if (token_.type == Token::End) fail("it ends too early");
        fail("unexpected '" + text::toUtf8(token_.text) + "'");
    }

    bool keyword(std::u16string_view word) const {
        return token_.type == Token::Word && text::equalsIgnoreCase(token_.text, word);
    }

    void advance() {
        while (pos_ < text_.size() && text::isBlank(text_[pos_]))
            ++pos_;
        token_ = Token{};
        if (pos_ >= text_.size()) return;
        const char16_t c = text_[pos_];
        if (c == u'(' || c == u')' || c == u'=') {
            token_.type = c == u'(' ? Token::LParen : c == u')' ? Token::RParen : Token::Equal;
            token_.text = c;
            ++pos_;
        } else if (c == u'<' && pos_ + 1 < text_.size() && text_[pos_ + 1] == u'>') {
            token_.type = Token::NotEqual;
            token_.text = u"<>";
            pos_ += 2;
        } else if (c == u'\'') {
            token_.type = Token::Text;
            for (++pos_;; ++pos_) {
                if (pos_ >= text_.size()) fail("a text lacks its closing apostrophe");
                if (text_[pos_] == u'\'') {
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\'') {
                        token_.text += u'\'';
                        ++pos_;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                token_.text += text_[pos_];
            }
        } else if (c == u'[') {
            const size_t close = text_.find(u']', pos_ + 1);
            if (close == std::u16string_view::npos) fail("a field name lacks its closing ']'");
            token_.type = Token::Name;
            token_.text = text_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
        } else {
            const size_t start = pos_;
            while (pos_ < text_.size() && !text::isBlank(text_[pos_]) &&
                   std::u16string_view(u"()=<>'[]").find(text_[pos_]) == std::u16string_view::npos)
                ++pos_;
            if (pos_ == start) {
                token_.text = c;
                fail("unexpected '" + text::toUtf8(token_.text) + "'");
            }
            token_.type = Token::Word;
            token_.text = text_.substr(start, pos_ - start);
        }
    }

    std::unique_ptr<Node> parseOr() {
        auto left = parseAnd();
        while (keyword(u"OR")) {
            advance();
            left = combine(Node::Or, std::move(left), parseAnd());
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd() {
        auto left = parseFactor();
        while (keyword(u"AND")) {
            advance();
            left = combine(Node::And, std::move(left), parseFactor());
        }
        return left;
    }

    static std::unique_ptr<Node> combine(Node::Kind kind, std::unique_ptr<Node> l,
                                         std::unique_ptr<Node> r) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->left = std::move(l);
        node->right = std::move(r);
        return node;
    }

    std::unique_ptr<Node> parseFactor() {
        if (token_.type == Token::LParen) {
            advance();
            auto inner = parseOr();
            if (token_.type != Token::RParen) unexpected();
            advance();
            return inner;
        }
        if (token_.type != Token::Name &&
            (token_.type != Token::Word || keyword(u"AND") || keyword(u"OR") || keyword(u"LIKE")))
            unexpected();
        auto node = std::make_unique<Node>();
        node->column = column(token_.text);
        advance();
        const Token op = token_;
        const bool like = keyword(u"LIKE");
        if (!like && op.type != Token::Equal && op.type != Token::NotEqual) unexpected();
        advance();
        if (token_.type != Token::Text) unexpected();
        node->matcher = like ? LikePattern::compile(token_.text)
                             : LikePattern::equalTo(token_.text, op.type == Token::NotEqual);
        advance();
        return node;
    }

    size_t column(const std::u16string& name) const {
        for (size_t i = 0; i < columns_.size(); ++i)
            if (text::equalsIgnoreCase(columns_[i], name)) return i;
        throw jet::Error("The filter expression '" + text::toUtf8(text_) + "' names the field '" +
                         text::toUtf8(name) + "', which the table does not have.");
    }

    std::u16string_view text_;
    const std::vector<std::u16string>& columns_;
    size_t pos_ = 0;
    Token token_;
};

bool evaluate(const Node& node, const RowTable& rows, size_t row) {
    switch (node.kind) {
        case Node::And:
            return evaluate(*node.left, rows, row) && evaluate(*node.right, rows, row);
        case Node::Or:
            return evaluate(*node.left, rows, row) || evaluate(*node.right, rows, row);
        case Node::Compare:
            break;
    }
    if (rows.isNull(row, node.column)) return false;
    if (rows.isText(node.column)) return node.matcher.matches(rows.text(row, node.column));
    return node.matcher.matches(valueText(rows.value(row, node.column)));
}

}  // namespace

FilterExpression::FilterExpression(std::u16string_view text,
                                   const std::vector<std::u16string>& columns) {
    bool blank = true;
    for (char16_t c : text)
        blank = blank && text::isBlank(c);
    if (!blank) root_ = Parser(text, columns).parse();
}

FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression&&) noexcept = default;
FilterExpression& FilterExpression::operator=(FilterExpression&&) noexcept = default;

namespace {

bool namesColumn(const Node* node, size_t column) {
    if (!node) return false;
    if (node->kind == Node::Compare) return node->column == column;
    return namesColumn(node->left.get(), column) || namesColumn(node->right.get(), column);
}

}  // namespace

bool FilterExpression::names(size_t column) const {
    return namesColumn(root_.get(), column);
}

bool FilterExpression::matches(const RowTable& rows, size_t row) const {
    return !root_ || evaluate(*root_, rows, row);
}

std::vector<uint32_t> FilterExpression::select(const RowTable& rows) const {
    std::vector<uint32_t> out;
    const size_t count = rows.rowCount();
    if (root_ && root_->kind == Node::Compare && rows.isText(root_->column)) {
        // The pages' criteria: one comparison on a text column, straight over the arena.
        root_->matcher.scan(rows.textColumn(root_->column), count, out);
        return out;
    }
    for (size_t row = 0; row < count; ++row)
        if (matches(rows, row)) out.push_back(uint32_t(row));
    return out;
}

}  // namespace db
