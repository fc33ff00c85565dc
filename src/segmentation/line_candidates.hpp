// The positions the segmentation passes work from: the start of every
// character, the trimmed lines that are not blank, and the first and last
// non-white-space character of a byte range.
//
// White space is the Unicode White_Space property. Only LF and CR end a line;
// other white space that some conventions treat as a break (U+2028, U+0085,
// ...) is trimmed like any other. The range scans allocate nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/data.hpp"

namespace quillbramble {

// The start of every character, in text order: every byte of `text` (valid
// UTF-8) that is not a continuation byte. The sentence pass scores these.
CandidateBuffer character_starts(std::string_view text);

// One trimmed line that is not blank: [start, end) holds no line terminator
// and starts and ends on non-white-space characters.
struct LineCandidate {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t anchor = 0;  // where the line's feature row is computed; always `start`

    friend bool operator==(const LineCandidate&, const LineCandidate&) = default;
};

// Every line of `text` that is not blank, trimmed, in text order. Each LF and
// each CR ends a line of its own, so CR LF also ends an empty line.
std::vector<LineCandidate> line_candidates(std::string_view text);

// The range rule of both scans: the bounds are clamped to the text, and a
// range that is empty, reversed or has a bound inside a character holds
// nothing.

// Start of the first non-white-space character in [from, to), if any.
std::optional<uint64_t> next_nonspace_position(std::string_view text, uint64_t from, uint64_t to);

// End of the last non-white-space character in [from, to), if any.
std::optional<uint64_t> previous_nonspace_end(std::string_view text, uint64_t from, uint64_t to);

}  // namespace quillbramble
