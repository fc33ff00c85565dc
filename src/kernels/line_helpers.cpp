/*
 * Implements the per-position line rules by direct scans. Boundary snapping moves a byte position
 * onto a character start. The line bounds walk bytes to the nearest LF or CR, and the white-space
 * counters walk characters outward from a snapped position. The start-of-line tests and the shape
 * summary trim the line themselves, so callers can pass raw lines from line_at or next_line_after.
 */
#include "kernels/line_helpers.hpp"

#include <algorithm>
#include <cmath>

#include "core/unicode.hpp"

namespace quillbramble {
namespace {

bool is_terminator_byte(char b) { return b == '\n' || b == '\r'; }

bool is_ascii_letter(char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// A fraction of two counts, each converted to single precision first.
float ratio(size_t count, size_t denominator) {
    return static_cast<float>(count) / static_cast<float>(denominator);
}

}  // namespace

// Steps back over continuation bytes only while q is inside the text; a position at or past the
// end stays at the length, which is itself a boundary.
size_t boundary_at_or_before(std::string_view text, size_t pos) {
    size_t q = std::min(pos, text.size());
    while (q > 0 && q < text.size() && is_utf8_continuation(static_cast<uint8_t>(text[q]))) --q;
    return q;
}

size_t boundary_at_or_after(std::string_view text, size_t pos) {
    size_t q = std::min(pos, text.size());
    while (q < text.size() && is_utf8_continuation(static_cast<uint8_t>(text[q]))) ++q;
    return q;
}

std::string_view trim_start(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const DecodedChar c = char_at(s, i);
        if (!unicode::is_white_space(c.code_point)) break;
        i += c.length;
    }
    return s.substr(i);
}

std::string_view trim(std::string_view s) {
    s = trim_start(s);
    size_t end = s.size();
    while (end > 0) {
        const DecodedChar c = char_before(s, end);
        if (!unicode::is_white_space(c.code_point)) break;
        end -= c.length;
    }
    return s.substr(0, end);
}

float length_score(size_t bytes) {
    // Example: 0 bytes give 0.0, and 31 bytes give ln 32 / ln 1024 = 0.5.
    return std::min(std::log(static_cast<float>(bytes) + 1.0f) / 6.931472f, 1.0f);
}

// Terminators are single bytes that never occur inside a multi-byte
// character, so the line bounds scan bytes.
size_t line_start_before_or_at(std::string_view text, size_t pos) {
    size_t q = boundary_at_or_before(text, pos);
    while (q > 0 && !is_terminator_byte(text[q - 1])) --q;
    return q;
}

size_t line_end_after_or_at(std::string_view text, size_t pos) {
    size_t q = boundary_at_or_before(text, pos);
    while (q < text.size() && !is_terminator_byte(text[q])) ++q;
    return q;
}

std::string_view line_at(std::string_view text, size_t pos) {
    // A position on a terminator belongs to the line that terminator ends: in "a\nb", position 1
    // gives start 0 and end 1, the line "a".
    const size_t start = line_start_before_or_at(text, pos);
    return text.substr(start, line_end_after_or_at(text, pos) - start);
}

std::optional<std::string_view> next_line_after(std::string_view text, size_t pos) {
    const size_t t = line_end_after_or_at(text, pos);
    // The line after a terminator at t starts at t + 1. For CR LF, t is the CR and line_at lands
    // on the LF, giving the empty line between them. A terminator as the last byte gives an empty
    // line, not nothing.
    if (t == text.size()) return std::nullopt;
    return line_at(text, t + 1);
}

size_t whitespace_run_newline_count(std::string_view text, size_t pos) {
    size_t count = 0;
    for (size_t q = boundary_at_or_after(text, pos); q < text.size();) {
        const DecodedChar c = char_at(text, q);
        if (!unicode::is_white_space(c.code_point)) break;
        count += is_line_terminator(c.code_point) ? 1 : 0;
        q += c.length;
    }
    return count;
}

size_t whitespace_run_newline_count_before(std::string_view text, size_t pos) {
    size_t count = 0;
    for (size_t x = boundary_at_or_before(text, pos); x > 0;) {
        const DecodedChar c = char_before(text, x);
        if (!unicode::is_white_space(c.code_point)) break;
        count += is_line_terminator(c.code_point) ? 1 : 0;
        x -= c.length;
    }
    return count;
}

bool starts_list_like(std::string_view line) {
    const std::string_view s = trim_start(line);
    if (s.empty()) return false;
    const char32_t first = char_at(s, 0).code_point;
    if (first == U'*' || first == U'-' || first == U'\u2022') return true;
    // Examples: "12. x" and "3) x" are list-like; "12" alone is not, since the digits must be
    // followed by ')' or '.'.
    size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
    return digits > 0 && digits < s.size() && (s[digits] == ')' || s[digits] == '.');
}

bool starts_heading_like(std::string_view line) {
    const std::string_view s = trim_start(line);
    if (s.empty()) return false;
    if (s[0] == '#') return true;
    if (s[0] < 'A' || s[0] > 'Z') return false;
    // Counts characters, not bytes: a line opening with an ASCII capital is heading-like when a
    // colon falls within its first 48 characters, as in "Note: x".
    constexpr size_t kColonWindowChars = 48;
    size_t i = 0;
    for (size_t chars = 0; chars < kColonWindowChars && i < s.size(); ++chars) {
        if (s[i] == ':') return true;
        i += char_at(s, i).length;
    }
    return false;
}

bool has_metadata_colon(std::string_view line) {
    const std::string_view s = trim_start(line);
    // At most 40 bytes may stand before the colon, so 41 bytes are enough.
    constexpr size_t kMaxKeyBytes = 40;
    // Examples: "Author: x" passes; "e.g.: x" fails on the dot, and ": x" fails for lack of a
    // letter in the key.
    const size_t k = s.substr(0, kMaxKeyBytes + 1).find(':');
    if (k == std::string_view::npos) return false;
    const std::string_view key = s.substr(0, k);
    return std::ranges::any_of(key, is_ascii_letter) && key.find('.') == std::string_view::npos;
}

CompactLineShape compact_line_shape(std::string_view line) {
    const std::string_view t = trim(line);
    // An empty or all-white-space line gives five zeros, so no ratio divides by a zero character
    // count.
    if (t.empty()) return {};
    size_t chars = 0, alphabetic = 0, digits = 0, uppercase = 0, punctuation = 0;
    for (size_t i = 0; i < t.size();) {
        const DecodedChar c = char_at(t, i);
        ++chars;
        alphabetic += unicode::is_alphabetic(c.code_point) ? 1 : 0;
        digits += is_ascii_digit(c.code_point) ? 1 : 0;
        uppercase += unicode::is_uppercase(c.code_point) ? 1 : 0;
        punctuation += is_ascii_punctuation(c.code_point) ? 1 : 0;
        i += c.length;
    }
    // Example: "AB1" has 3 characters, 2 alphabetic, 1 digit and 2 uppercase, giving 0.2, 2/3,
    // 1/3, 1.0 and 0.0. The uppercase share divides by at least 1, so a line without letters gets
    // 0.
    return {length_score(t.size()), ratio(alphabetic, chars), ratio(digits, chars),
            ratio(uppercase, std::max<size_t>(alphabetic, 1)), ratio(punctuation, chars)};
}

LineKinds line_kinds(std::string_view line) {
    return {starts_heading_like(line), starts_list_like(line), has_metadata_colon(line)};
}

}  // namespace quillbramble
