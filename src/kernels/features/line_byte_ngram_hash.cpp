/*
 * Turns the line around each position into a signed, hashed bag of byte n-grams. append_into
 * validates the configuration and checks the destination shape and UTF-8. write_rows_by_line then
 * hands each position's line and row to write_line_row, which hashes every n-gram of the trimmed
 * line into a bucket with a sign and scales the row.
 */
#include "kernels/features/line_byte_ngram_hash.hpp"

#include <algorithm>
#include <cmath>

#include "kernels/features/line_appender_support.hpp"
#include "kernels/features/rows_by_line.hpp"
#include "kernels/line_helpers.hpp"

namespace quillbramble {
namespace {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

// FNV-1a over the n-gram with ASCII capitals folded to lower case; the
// length's low byte is mixed into the basis so that equal bytes at different
// lengths spread differently.
uint64_t ngram_hash(std::string_view ngram) {
    // Only the low byte of the length enters, so lengths 3 and 259 start from the same basis.
    uint64_t h = kFnvOffsetBasis ^ (ngram.size() % 256);
    for (const char ch : ngram) {
        uint8_t b = static_cast<uint8_t>(ch);
        if (b >= 0x41 && b <= 0x5A) b = static_cast<uint8_t>(b + 0x20);
        h = (h ^ b) * kFnvPrime;
    }
    return h;
}

}  // namespace

void LineByteNgramHashAppender::write_line_row(std::string_view line,
                                               std::span<float> row) const {
    std::fill(row.begin(), row.end(), 0.0f);
    const std::string_view s = trim(line);
    // Lengths above the trimmed line's size have no n-grams. With min_n 1, max_n 3 and a 2-byte
    // line, n runs from 1 to 2, giving 2 + 1 = 3 n-grams and a scale of 1 / sqrt(3).
    const uint64_t top = std::min<uint64_t>(max_n, s.size());
    size_t count = 0;
    for (uint64_t n = min_n; n <= top; ++n) {
        for (size_t i = 0; i + n <= s.size(); ++i) {
            const uint64_t h = ngram_hash(s.substr(i, n));
            // The hash's top bit picks the sign and its remainder by buckets picks the column, so
            // n-grams with opposite signs in one bucket can cancel.
            row[h % buckets] += (h >> 63) != 0 ? -1.0f : 1.0f;
            ++count;
        }
    }
    // A line with no n-grams, such as one shorter than min_n once trimmed, keeps an all-zero row.
    if (count == 0) return;
    const float scale = 1.0f / std::sqrt(static_cast<float>(count));
    for (float& v : row) v *= scale;
}

Status<FeatureError> LineByteNgramHashAppender::append_into(TextBytes text,
                                                            std::span<const BytePos> positions,
                                                            MatrixViewMut& out,
                                                            std::vector<uint8_t>&) const {
    // A zero bucket count would make the modulo in write_line_row divide by zero, and a min_n of 0
    // would hash empty n-grams.
    if (buckets == 0 || min_n == 0 || min_n > max_n) {
        return std::unexpected(
            FeatureError("line-byte-ngram-hash appender got an invalid configuration"));
    }
    const auto utf8 =
        checked_line_text(text, positions.size(), out, buckets, "line-byte-ngram-hash",
                          "line-byte-ngram-hash features require valid UTF-8 text");
    if (!utf8) return std::unexpected(utf8.error());
    if (positions.empty()) return {};
    write_rows_by_line(*utf8, positions, out,
                       [this](std::string_view line, std::span<float> row) {
                           write_line_row(line, row);
                       });
    return {};
}

}  // namespace quillbramble
