/*
 * Computes 14 values describing one line: its length before and after trimming, its indentation,
 * its mix of character kinds and quotes, how it ends, and whether it lacks plain lowercase.
 * append_into checks the destination and UTF-8, then lets write_rows_by_line call
 * write_line_shape_metrics_row with each position's line. That function decodes the line one code
 * point at a time through count_chars and fills the row in a fixed column order.
 */
#include "kernels/features/line_shape_metrics.hpp"

#include <algorithm>

#include "core/unicode.hpp"
#include "kernels/features/line_appender_support.hpp"
#include "kernels/features/rows_by_line.hpp"
#include "kernels/line_helpers.hpp"

namespace quillbramble {
namespace {

bool is_quote(char32_t c) {
    return c == U'"' || c == U'\'' || c == U'\u2018' || c == U'\u2019' || c == U'\u201C' ||
           c == U'\u201D';
}

// Lowercase without being uppercase: what makes a line not all capitals.
bool is_plain_lowercase(char32_t c) {
    // A character that is both lowercase and uppercase does not count, so it cannot stop a line
    // from reading as all capitals.
    return unicode::is_alphabetic(c) && unicode::is_lowercase(c) && !unicode::is_uppercase(c);
}

struct LineCounts {
    size_t chars = 0, alphabetic = 0, uppercase = 0, lowercase = 0, digits = 0, white_space = 0,
           punctuation = 0, quotes = 0;
};

LineCounts count_chars(std::string_view line) {
    LineCounts n;
    // Counts are per decoded character, advancing by each character's byte length, so a two-byte
    // letter adds one to chars and one to alphabetic.
    for (size_t i = 0; i < line.size();) {
        const DecodedChar d = char_at(line, i);
        const char32_t c = d.code_point;
        ++n.chars;
        n.alphabetic += unicode::is_alphabetic(c) ? 1 : 0;
        n.uppercase += unicode::is_uppercase(c) ? 1 : 0;
        n.lowercase += unicode::is_lowercase(c) ? 1 : 0;
        n.digits += is_ascii_digit(c) ? 1 : 0;
        n.white_space += unicode::is_white_space(c) ? 1 : 0;
        n.punctuation += is_ascii_punctuation(c) ? 1 : 0;
        n.quotes += is_quote(c) ? 1 : 0;
        i += d.length;
    }
    return n;
}

bool has_plain_lowercase(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const DecodedChar d = char_at(s, i);
        if (is_plain_lowercase(d.code_point)) return true;
        i += d.length;
    }
    return false;
}

}  // namespace

void write_line_shape_metrics_row(std::string_view line, std::span<float> row) {
    const std::string_view trimmed = trim(line);
    // Indentation is the number of bytes trim_start removes from the front. 16 bytes give 0.25,
    // and 64 or more give 1.0.
    const size_t lead = line.size() - trim_start(line).size();
    const LineCounts n = count_chars(line);
    // Floors of 1 keep ratios at 0 for an empty line or a line without letters. The uppercase and
    // lowercase shares are taken over letters, the others over all characters, white space
    // included.
    const float chars = static_cast<float>(std::max<size_t>(n.chars, 1));
    const float alpha = static_cast<float>(std::max<size_t>(n.alphabetic, 1));
    const auto per = [](size_t count, float denominator) {
        return static_cast<float>(count) / denominator;
    };
    // This is the last byte of the trimmed line. When the line ends in a multi-byte character,
    // this byte matches none of the ending flags.
    const char last = trimmed.empty() ? '\0' : trimmed.back();
    // Graphic ASCII that is neither letter nor digit is exactly the ASCII
    // punctuation, so columns 6 and 7 are the same count.
    const float punctuation = per(n.punctuation, chars);
    const float values[LineShapeMetricsAppender::kWidth] = {
        length_score(line.size()),
        length_score(trimmed.size()),
        std::min(static_cast<float>(lead) * 0.015625f, 1.0f),
        per(n.alphabetic, chars),
        per(n.digits, chars),
        per(n.white_space, chars),
        punctuation,
        punctuation,
        per(n.uppercase, alpha),
        per(n.lowercase, alpha),
        per(n.quotes, chars),
        flag(last == ':'),
        flag(last == ',' || last == '.' || last == ';'),
        flag(!has_plain_lowercase(trimmed)),
    };
    std::copy(std::begin(values), std::end(values), row.begin());
}

Status<FeatureError> LineShapeMetricsAppender::append_into(TextBytes text,
                                                           std::span<const BytePos> positions,
                                                           MatrixViewMut& out,
                                                           std::vector<uint8_t>&) const {
    const auto utf8 = checked_line_text(text, positions.size(), out, kWidth, "line-shape-metrics",
                                        "line-shape metrics require valid UTF-8 text");
    if (!utf8) return std::unexpected(utf8.error());
    if (positions.empty()) return {};
    write_rows_by_line(*utf8, positions, out, write_line_shape_metrics_row);
    return {};
}

}  // namespace quillbramble
