// The line-aware appenders answer every position of a call from indexes
// built once per call. Here their rows are held to the per-position rules,
// computed position by position with the line helpers, over varied texts and
// every position from 0 to past the end, in shuffled order with repeats.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appender_harness.hpp"
#include "core/unicode.hpp"
#include "kernels/features/boundary_shape.hpp"
#include "kernels/features/line_byte_ngram_hash.hpp"
#include "kernels/features/line_context_metrics.hpp"
#include "kernels/features/line_shape_metrics.hpp"
#include "kernels/line_helpers.hpp"

namespace quillbramble {
namespace {


// Gives no code point at or past the end; otherwise gives the one char_at decodes at pos.
std::optional<char32_t> code_point_at(std::string_view text, size_t pos) {
    if (pos >= text.size()) return std::nullopt;
    return char_at(text, pos).code_point;
}

// Builds the facts of one position by direct walks. These give the character at or after p and the
// one after it, then a run of closer characters and the first non-white-space character past that
// run. They also give the last non-white-space character before p, the kinds of the current and
// following line, and the line-break counts around them.
BoundaryFacts reference_boundary_facts(std::string_view text, size_t pos) {
    const size_t p = std::min(pos, text.size());
    BoundaryFacts f;
    f.c0 = code_point_at(text, boundary_at_or_after(text, p));
    // a is the byte after the first character; when there is none it stays at p, so the later
    // walks start from the end.
    const size_t a = f.c0 ? p + char_at(text, boundary_at_or_after(text, p)).length : p;
    f.c1 = code_point_at(text, boundary_at_or_after(text, a));
    size_t r = a;
    // Skips characters that is_closer_char accepts, stopping at the end or at the first other
    // character, so r ends past the last closer.
    while (boundary_at_or_after(text, r) < text.size()) {
        const DecodedChar c = char_at(text, boundary_at_or_after(text, r));
        if (!is_closer_char(c.code_point)) break;
        r += c.length;
    }
    size_t q = boundary_at_or_after(text, r);
    while (q < text.size() && unicode::is_white_space(char_at(text, q).code_point)) {
        q += char_at(text, q).length;
    }
    f.nx = code_point_at(text, q);
    // Walks back from the boundary at or before p over white space; if x reaches 0, pv stays
    // empty.
    size_t x = boundary_at_or_before(text, p);
    while (x > 0 && unicode::is_white_space(char_before(text, x).code_point)) {
        x -= char_before(text, x).length;
    }
    if (x > 0) f.pv = char_before(text, x).code_point;
    f.current_line = line_kinds(line_at(text, p));
    // The next line is the one after the closer run, or the empty string when there is none.
    f.next_line = line_kinds(next_line_after(text, r).value_or(""));
    f.forward_breaks = whitespace_run_newline_count(text, r);
    // Backward breaks are counted in the white-space run that ends at the current line's start,
    // not at p.
    f.backward_breaks = whitespace_run_newline_count_before(text, line_start_before_or_at(text, p));
    return f;
}

// Finds the line before the one starting at ls by stepping back over every CR and LF. Empty lines
// in between are skipped this way, and the result is empty when only terminators precede ls.
std::string_view reference_previous_line(std::string_view text, size_t ls) {
    size_t k = ls;
    while (k > 0 && (text[k - 1] == '\n' || text[k - 1] == '\r')) --k;
    if (k == 0) return {};
    const size_t start = line_start_before_or_at(text, k);
    return text.substr(start, k - start);
}

// Builds the context of the line around p. A p past the end acts as the end, so it lands on the
// last line.
LineContextFacts reference_context_facts(std::string_view text, size_t pos) {
    const size_t p = std::min(pos, text.size());
    const size_t ls = line_start_before_or_at(text, p);
    const size_t le = line_end_after_or_at(text, p);
    LineContextFacts f;
    f.position = p;
    f.text_len = text.size();
    f.first_line = ls == 0;
    f.last_line = le == text.size();
    f.breaks_before = whitespace_run_newline_count_before(text, ls);
    // Breaks before are counted back from the line start, and breaks after forward from the line
    // end.
    f.breaks_after = whitespace_run_newline_count(text, le);
    f.previous = summarize_line(reference_previous_line(text, ls));
    f.next = summarize_line(next_line_after(text, le).value_or(""));
    return f;
}

// One appender and its per-position reference row.
struct Subject {
    std::string name;
    std::shared_ptr<const FloatFeatureAppender> appender;
    // Writes the expected row into a span of the appender's width.
    std::function<void(std::string_view, size_t, std::span<float>)> reference_row;
};

std::vector<Subject> subjects() {
    // One shared instance serves both as the appender and as the source of its own per-line
    // writer, so both use the same configuration.
    auto ngram = std::make_shared<LineByteNgramHashAppender>(16, 1, 4);
    return {
        {"boundary-shape", std::make_shared<BoundaryShapeAppender>(),
         [](std::string_view text, size_t p, std::span<float> row) {
             write_boundary_shape_row(reference_boundary_facts(text, p), row);
         }},
        {"line-shape-metrics", std::make_shared<LineShapeMetricsAppender>(),
         [](std::string_view text, size_t p, std::span<float> row) {
             // Line shape depends only on the text of the line that holds p.
             write_line_shape_metrics_row(line_at(text, p), row);
         }},
        {"line-context-metrics", std::make_shared<LineContextMetricsAppender>(),
         [](std::string_view text, size_t p, std::span<float> row) {
             write_line_context_row(reference_context_facts(text, p), row);
         }},
        {"line-byte-ngram-hash", ngram,
         [ngram](std::string_view text, size_t p, std::span<float> row) {
             ngram->write_line_row(line_at(text, p), row);
         }},
    };
}

// Line ends of every kind, Unicode white space that ends no line, terminals
// followed by closers, line starts that look like headings, lists and fields,
// and characters of every UTF-8 length.
constexpr std::string_view kLinePieces[] = {
    "a", "Q", "7", "12", " ", "\t", "\n", "\r", "\r\n", "\n\n", "\r\n\r\n", "\x0B",
    "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE3\x80\x80", ".", "!", "?", "\xE2\x80\xA6",
    ":", ";", ",", ")", "]", "\"", "'", "\xC2\xBB", "\xE2\x80\x99", "\xE2\x80\x9D",
    "\xE2\x80\x9C", "#", "-", "*", "\xE2\x80\xA2", "\xC3\x89", "\xC3\xA9", "\xF0\x9F\x98\x80",
    "Word", "Title: ", "No. ", "3) ", ".)\xE2\x80\x9D"};

TEST(LineAppendersDifferentialTest, RowsEqualThePerPositionRules) {
    std::vector<std::string> texts = harness::varied_texts(150, 23, kLinePieces);
    // A long white-space run, two breaks and a long closer run make the backward and forward walks
    // cover hundreds of bytes.
    texts.push_back(std::string(300, ' ') + "\n\n" + std::string(200, ')') + "x");
    for (const Subject& s : subjects()) {
        SCOPED_TRACE(s.name);
        // The width taken from the block sizes each expected row.
        const uint64_t width = s.appender->block().width;
        for (size_t t = 0; t < texts.size(); ++t) {
            const std::string& text = texts[t];
            // Positions depend on the text index, so each text gets its own mix.
            const std::vector<uint32_t> positions =
                harness::varied_positions(text.size(), static_cast<uint32_t>(t));
            const auto rows = harness::append_rows(*s.appender, text, positions);
            // A failed append ends the test with its error message before any row is read.
            ASSERT_TRUE(rows) << rows.error();
            for (size_t i = 0; i < positions.size(); ++i) {
                // The row starts zero-filled, so any column the reference leaves unwritten
                // compares as zero.
                std::vector<float> expected(width);
                s.reference_row(text, positions[i], expected);
                // Floats are compared exactly, so the per-call indexes must reproduce the
                // per-position values bit for bit.
                ASSERT_EQ((*rows)[i], expected) << ::testing::PrintToString(text) << " at "
                                                << positions[i];
            }
        }
    }
}

}  // namespace
}  // namespace quillbramble
