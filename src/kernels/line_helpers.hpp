// The line functions shared by the line-aware feature appenders: line bounds,
// the line after a position, line breaks in a white-space run, three tests on
// the start of a line and a five-value summary of a line's shape.
//
// Their line rule is their own: every LF and every CR ends a line, so CR LF
// ends a line and then an empty one; U+2028, U+2029, NEL, VT and FF are white
// space inside a line. White space is the Unicode White_Space property.
//
// All functions take valid UTF-8 and byte positions, clamp positions to the
// text, never fail, never allocate and return slices of their argument. Each
// walks the characters it needs at every call; the appenders answer many
// positions at once from LineTable and CharRuns (line_index.hpp) instead and
// keep these as the per-position rules.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/text.hpp"

namespace quillbramble {

inline bool is_line_terminator(char32_t c) { return c == U'\n' || c == U'\r'; }

// The 32 ASCII punctuation characters: 0x21-0x2F, 0x3A-0x40, 0x5B-0x60, 0x7B-0x7E.
inline bool is_ascii_punctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

inline bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The character starting at `pos` (a boundary below the end).
inline DecodedChar char_at(std::string_view text, size_t pos) {
    return decode_utf8_at(byte_view(text), pos);
}

// The character ending at `end` (a boundary above 0).
inline DecodedChar char_before(std::string_view text, size_t end) {
    return decode_utf8_before(byte_view(text), end);
}

// The start of the character containing min(pos, len), or len.
size_t boundary_at_or_before(std::string_view text, size_t pos);
// The first character start at or after min(pos, len), or len.
size_t boundary_at_or_after(std::string_view text, size_t pos);

std::string_view trim_start(std::string_view s);
std::string_view trim(std::string_view s);

// ln(bytes + 1) / ln 1024, at most 1.0: 1.0 from 1,023 bytes on.
float length_score(size_t bytes);

size_t line_start_before_or_at(std::string_view text, size_t pos);
size_t line_end_after_or_at(std::string_view text, size_t pos);
std::string_view line_at(std::string_view text, size_t pos);
// Nothing when no terminator stands at or after pos; callers read nothing as
// the empty line.
std::optional<std::string_view> next_line_after(std::string_view text, size_t pos);
size_t whitespace_run_newline_count(std::string_view text, size_t pos);
size_t whitespace_run_newline_count_before(std::string_view text, size_t pos);

bool starts_list_like(std::string_view line);
bool starts_heading_like(std::string_view line);
bool has_metadata_colon(std::string_view line);

// Length score, alphabetic ratio, digit ratio, uppercase ratio (of the
// alphabetic characters) and punctuation ratio of the trimmed line.
using CompactLineShape = std::array<float, 5>;
CompactLineShape compact_line_shape(std::string_view line);

// The three start-of-line tests of one line, computed together.
struct LineKinds {
    bool heading = false;
    bool list = false;
    bool metadata = false;
};

LineKinds line_kinds(std::string_view line);

}  // namespace quillbramble
