// For appenders whose row depends on the position's line alone: each line's
// row is computed once, at the first position on it, and copied to every
// later position on the same line, so a call costs time linear in the text
// plus the positions however many positions share a line.
#pragma once

#include <algorithm>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "core/data.hpp"
#include "kernels/line_index.hpp"

namespace quillbramble {

// write_line_row(line, row) fills `row` from `line`, a slice of `text`.
template <class WriteLineRow>
void write_rows_by_line(std::string_view text, std::span<const BytePos> positions,
                        const MatrixViewMut& out, WriteLineRow write_line_row) {
    constexpr size_t kNoRow = std::numeric_limits<size_t>::max();
    const LineTable lines(text);
    std::vector<size_t> first_row(lines.count(), kNoRow);
    for (size_t i = 0; i < positions.size(); ++i) {
        const size_t k = lines.index_at(positions[i].value);
        const std::span<float> row = out.row_mut(i);
        if (first_row[k] == kNoRow) {
            write_line_row(lines.line(k), row);
            first_row[k] = i;
        } else {
            const std::span<const float> first = out.row_mut(first_row[k]);
            std::copy(first.begin(), first.end(), row.begin());
        }
    }
}

}  // namespace quillbramble
