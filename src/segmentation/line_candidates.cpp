/*
 * Finds the byte positions the segmentation passes work from: every character start, and one
 * trimmed range per line that is not blank. line_candidates splits the text at each LF or CR byte
 * and trims each piece with next_nonspace_position and previous_nonspace_end. Both trims clamp and
 * check their range through scan_range, then walk it by decoded characters, forward and backward.
 * A piece whose trim leaves nothing is dropped.
 */
#include "segmentation/line_candidates.hpp"

#include <algorithm>
#include <span>

#include "core/text.hpp"
#include "core/unicode.hpp"

namespace quillbramble {
namespace {

struct ByteRange {
    size_t from;
    size_t to;
};

// The clamped range, or nothing when it holds no character.
std::optional<ByteRange> scan_range(std::span<const uint8_t> bytes, uint64_t from, uint64_t to) {
    // A bound past the end acts as the text length: [3, 100) on a 10-byte text becomes [3, 10).
    const size_t f = std::min<uint64_t>(from, bytes.size());
    const size_t t = std::min<uint64_t>(to, bytes.size());
    // Decoding from a bound inside a character would start mid-sequence, so such ranges yield
    // nothing, as do empty and reversed ones.
    if (t <= f || !is_char_boundary(bytes, f) || !is_char_boundary(bytes, t)) return std::nullopt;
    return ByteRange{f, t};
}

bool is_line_terminator(uint8_t byte) { return byte == '\n' || byte == '\r'; }

}  // namespace

std::optional<uint64_t> next_nonspace_position(std::string_view text, uint64_t from, uint64_t to) {
    const std::span<const uint8_t> bytes = byte_view(text);
    const std::optional<ByteRange> range = scan_range(bytes, from, to);
    if (!range) return std::nullopt;
    // Stepping by each decoded length keeps pos on a character start.
    for (size_t pos = range->from; pos < range->to;) {
        const DecodedChar c = decode_utf8_at(bytes, pos);
        if (!unicode::is_white_space(c.code_point)) return pos;
        pos += c.length;
    }
    return std::nullopt;
}

std::optional<uint64_t> previous_nonspace_end(std::string_view text, uint64_t from, uint64_t to) {
    const std::span<const uint8_t> bytes = byte_view(text);
    const std::optional<ByteRange> range = scan_range(bytes, from, to);
    if (!range) return std::nullopt;
    // Walks backward from the end, so the first non-white-space character met is the last one in
    // the range.
    for (size_t end = range->to; end > range->from;) {
        const DecodedChar c = decode_utf8_before(bytes, end);
        if (!unicode::is_white_space(c.code_point)) return end;
        end -= c.length;
    }
    return std::nullopt;
}

CandidateBuffer character_starts(std::string_view text) {
    CandidateBuffer starts;
    const std::span<const uint8_t> bytes = byte_view(text);
    starts.positions.reserve(bytes.size());
    for (size_t pos = 0; pos < bytes.size(); ++pos) {
        if (is_char_boundary(bytes, pos)) starts.push(BytePos::from_usize(pos));
    }
    return starts;
}

std::vector<LineCandidate> line_candidates(std::string_view text) {
    std::vector<LineCandidate> candidates;
    // The line [line_start, line_end) gives a candidate unless it is blank.
    auto take_line = [&](uint64_t line_start, uint64_t line_end) {
        // Example: the line "  ab " at [0, 5) gives start 2 and end 4, so the candidate {2, 4, 2}.
        // For an all-white-space line, start falls back to line_end and end to start, so end >
        // start fails and nothing is added.
        const uint64_t start =
            next_nonspace_position(text, line_start, line_end).value_or(line_end);
        const uint64_t end = previous_nonspace_end(text, line_start, line_end).value_or(start);
        if (end > start) candidates.push_back(LineCandidate{start, end, start});
    };
    // LF and CR are single bytes that never occur inside a multi-byte
    // character, so the terminators can be found byte by byte.
    const std::span<const uint8_t> bytes = byte_view(text);
    uint64_t line_start = 0;
    for (size_t pos = 0; pos < bytes.size(); ++pos) {
        if (!is_line_terminator(bytes[pos])) continue;
        take_line(line_start, pos);
        // For CR LF the next iteration ends an empty line [pos + 1, pos + 1), which take_line
        // drops.
        line_start = pos + 1;
    }
    // The last line needs no terminator; on empty text this is take_line(0, 0), which adds
    // nothing.
    take_line(line_start, bytes.size());
    return candidates;
}

}  // namespace quillbramble
