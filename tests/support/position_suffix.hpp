// The position suffix that ends every manifest parse failure, " at line {}
// column {}" with the line counted from 1 (the column is 0 right after a
// line feed); shared by the manifest test and the manifest fuzz target.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillbramble::test_support {

// Where the position suffix of `message` starts, when it ends in one.
inline std::optional<size_t> position_suffix_at(std::string_view message) {
    auto is_number = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const size_t at = message.rfind(" at line ");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view suffix = message.substr(at + 9);
    const size_t column = suffix.find(" column ");
    if (column == std::string_view::npos || !is_number(suffix.substr(0, column)) ||
        suffix[0] == '0' || !is_number(suffix.substr(column + 8))) {
        return std::nullopt;
    }
    return at;
}

}  // namespace quillbramble::test_support
