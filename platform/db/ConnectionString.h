#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {

// A connection string: "key=value;" pairs. A value may stand in double or single quotes, in
// which a doubled quote is the quote itself; "" is the empty value. Keys ignore letter case.
class ConnectionString {
public:
    using Item = std::pair<std::u16string, std::u16string>;

    ConnectionString() = default;
    explicit ConnectionString(std::vector<Item> items) : items_(std::move(items)) {}

    // Throws jet::Error for a pair without '=' or an unterminated quote.
    static ConnectionString parse(std::u16string_view text);
    // Every pair followed by a semicolon; values that need it (empty, quotes, ';', edge
    // blanks) are quoted, so parse(format()) gives the same pairs back.
    std::u16string format() const;

    const std::vector<Item>& items() const { return items_; }
    // The value of the last pair with that key.
    std::optional<std::u16string> value(std::u16string_view key) const;

private:
    std::vector<Item> items_;
};

}  // namespace db
