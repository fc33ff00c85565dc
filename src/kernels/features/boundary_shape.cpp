/*
 * Computes the 22 boundary-shape columns for each position. append_into checks the destination and
 * UTF-8, then builds one BoundaryIndex whose line index, closer runs and per-line kinds are made
 * once per call. facts_at turns a position into BoundaryFacts by reading those indexes, and
 * write_boundary_shape_row maps the facts to 1.0 or 0.0 in fixed column order.
 */
#include "kernels/features/boundary_shape.hpp"

#include <algorithm>

#include "core/unicode.hpp"
#include "kernels/features/line_appender_support.hpp"
#include "kernels/line_index.hpp"

namespace quillbramble {
namespace {

// An empty optional fails every test, so a missing character never sets a column.
bool is(const std::optional<char32_t>& c, bool (*test)(char32_t)) { return c && test(*c); }

bool is_colon_or_semicolon(char32_t c) { return c == U':' || c == U';'; }

bool is_opening_quote(char32_t c) {
    return c == U'"' || c == U'\'' || c == U'\u201C' || c == U'\u2018';
}

bool is_bullet(char32_t c) { return c == U'*' || c == U'-' || c == U'\u2022'; }

// The character that starts at `pos`, a character start; nothing at the end.
std::optional<DecodedChar> decoded_at(std::string_view text, size_t pos) {
    // Nothing is returned at or past the end, so c0, c1 and nx stay empty there instead of
    // decoding beyond the text.
    if (pos >= text.size()) return std::nullopt;
    return char_at(text, pos);
}

std::optional<char32_t> code_point(const std::optional<DecodedChar>& c) {
    return c ? std::optional<char32_t>(c->code_point) : std::nullopt;
}

// The facts of every position of one call, from line and run indexes built
// once: constant time per position that starts a character.
class BoundaryIndex {
public:
    // Line kinds are computed once per line here, so facts_at reads them by line index instead of
    // rescanning a line for each position.
    explicit BoundaryIndex(std::string_view text)
        : text_(text), index_(text), closers_(text, is_closer_char) {
        const LineTable& lines = index_.lines();
        kinds_.reserve(lines.count());
        for (size_t k = 0; k < lines.count(); ++k) kinds_.push_back(line_kinds(lines.line(k)));
    }

    BoundaryFacts facts_at(size_t pos) const {
        const LineTable& lines = index_.lines();
        // Positions past the end are clamped and produce the facts of the end of the text.
        const size_t p = std::min(pos, text_.size());
        BoundaryFacts facts;
        const std::optional<DecodedChar> c0 = decoded_at(text_, boundary_at_or_after(text_, p));
        // a is the offset just after c0; at the end of the text it stays at p.
        const size_t a = c0 ? p + c0->length : p;
        facts.c0 = code_point(c0);
        facts.c1 = code_point(decoded_at(text_, boundary_at_or_after(text_, a)));
        // Example: for the text Hi." Next with p = 2, c0 is '.', a = 3, c1 is the quote, r = 4
        // past the closer run, nx skips the space to 'N' and pv is 'i'; the row sets columns 0, 1,
        // 7 and 14.
        const size_t r = resume_position(a);
        facts.nx = next_visible(boundary_at_or_after(text_, r));
        facts.pv = previous_visible(boundary_at_or_before(text_, p));
        const size_t line = lines.index_at(p);
        facts.current_line = kinds_[line];
        const size_t resume_line = lines.index_at(r);
        // next_line comes from the line after the one holding r, so closers that end a line still
        // see the following line; on the last line it keeps its default.
        if (!lines.is_last(resume_line)) facts.next_line = kinds_[resume_line + 1];
        facts.forward_breaks = index_.whitespace_run_newline_count(r);
        // Counts breaks in the white space that ends at the start of p's line, not at p.
        facts.backward_breaks = index_.whitespace_run_newline_count_before(lines.start(line));
        return facts;
    }

private:
    // From `a`, steps over every closer that follows. At a character start
    // this is the end of the closer run there. Positions inside a character
    // (which the engine never passes) take the literal byte-offset walk.
    size_t resume_position(size_t a) const {
        if (is_char_boundary(byte_view(text_), a)) {
            const std::optional<CharRun> run = closers_.run_at(a);
            return run ? run->end : a;
        }
        size_t r = a;
        for (;;) {
            const size_t q = boundary_at_or_after(text_, r);
            if (q == text_.size()) return r;
            const DecodedChar c = char_at(text_, q);
            if (!is_closer_char(c.code_point)) return r;
            r += c.length;
        }
    }

    std::optional<char32_t> next_visible(size_t q) const {
        const std::optional<CharRun> run = index_.white_space_at(q);
        return code_point(decoded_at(text_, run ? run->end : q));
    }

    std::optional<char32_t> previous_visible(size_t x) const {
        if (x == 0) return std::nullopt;
        const DecodedChar before = char_before(text_, x);
        // A previous character that sits in a white-space run is replaced by the one before the
        // run; a run reaching offset 0 leaves nothing visible.
        const std::optional<CharRun> run = index_.white_space_at(x - before.length);
        if (!run) return before.code_point;
        if (run->start == 0) return std::nullopt;
        return char_before(text_, run->start).code_point;
    }

    std::string_view text_;
    LineIndex index_;
    CharRuns closers_;
    std::vector<LineKinds> kinds_;
};

}  // namespace

bool is_terminal_char(char32_t c) { return c == U'.' || c == U'!' || c == U'?' || c == U'\u2026'; }

bool is_closer_char(char32_t c) {
    switch (c) {
        case U'"': case U'\'': case U')': case U'>': case U']': case U'}':
        case U'\u00BB': case U'\u2019': case U'\u201D':
            return true;
        default:
            return false;
    }
}

void write_boundary_shape_row(const BoundaryFacts& f, std::span<float> row) {
    const LineKinds& cur = f.current_line;
    const float values[BoundaryShapeAppender::kWidth] = {
        flag(is(f.c0, is_terminal_char)),
        flag(f.c0 == U'.'),
        flag(f.c0 == U'!'),
        flag(f.c0 == U'?'),
        flag(is(f.c0, is_colon_or_semicolon)),
        flag(is(f.c0, is_closer_char)),
        flag(is(f.pv, is_terminal_char)),
        flag(is(f.nx, unicode::is_uppercase)),
        flag(is(f.nx, unicode::is_lowercase)),
        flag(is(f.nx, is_ascii_digit)),
        flag(is(f.nx, is_opening_quote)),
        flag(f.nx == U'#'),
        flag(is(f.nx, is_bullet)),
        flag(!f.nx),
        flag(is(f.c1, is_closer_char)),
        flag(f.forward_breaks >= 2),
        flag(f.backward_breaks >= 2),
        flag(cur.heading),
        flag(cur.list),
        flag(cur.metadata),
        flag(f.next_line.heading),
        flag(f.next_line.list),
    };
    // Copies exactly kWidth values; the destination check made the row width equal kWidth.
    std::copy(std::begin(values), std::end(values), row.begin());
}

Status<FeatureError> BoundaryShapeAppender::append_into(TextBytes text,
                                                        std::span<const BytePos> positions,
                                                        MatrixViewMut& out,
                                                        std::vector<uint8_t>&) const {
    const auto utf8 = checked_line_text(text, positions.size(), out, kWidth, "boundary-shape",
                                        "boundary-shape features require valid UTF-8 text");
    if (!utf8) return std::unexpected(utf8.error());
    // Returning before building the index keeps an empty call from scanning the text.
    if (positions.empty()) return {};
    const BoundaryIndex index(*utf8);
    for (size_t i = 0; i < positions.size(); ++i) {
        write_boundary_shape_row(index.facts_at(positions[i].value), out.row_mut(i));
    }
    return {};
}

}  // namespace quillbramble
