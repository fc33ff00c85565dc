// What the line-aware appenders share: the checks that open append_into and
// the 1.0/0.0 value of a flag column.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "kernels/composite_kernel.hpp"

namespace quillbramble {

// The destination check, then the UTF-8 check, each failing with the
// appender's own message; gives the text as UTF-8 when both pass.
inline std::expected<std::string_view, FeatureError> checked_line_text(
    TextBytes text, size_t positions, const MatrixViewMut& out, uint64_t width,
    std::string_view message_name, std::string_view utf8_message) {
    if (!destination_matches(out, positions, width)) {
        return std::unexpected(destination_mismatch(message_name));
    }
    const std::optional<std::string_view> utf8 = text.as_utf8_str();
    if (!utf8) return std::unexpected(FeatureError(std::string(utf8_message)));
    return *utf8;
}

inline float flag(bool b) { return b ? 1.0f : 0.0f; }

}  // namespace quillbramble
