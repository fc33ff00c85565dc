/*
 * Builds each index in one forward pass and answers queries by rank. One bit marks each terminator
 * or run start, and per-word prefix counts turn "how many marks before i" into one table read plus
 * a bit count of a single word.
 */
#include "kernels/line_index.hpp"

#include <algorithm>

#include "core/unicode.hpp"
#include "kernels/line_helpers.hpp"

namespace quillbramble {

namespace {

// The baseline x86-64 target has no popcount instruction, and the library
// call that std::popcount becomes there costs more than these few steps.
uint64_t count_bits(uint64_t x) {
    // The standard pairwise count: bits are summed in 2-bit fields, then 4-bit fields, then bytes,
    // and the multiply adds all byte sums into the top byte.
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (x * 0x0101010101010101ULL) >> 56;
}

}  // namespace

void BitRank::seal() {
    const std::vector<uint64_t>& words = bits_.words();
    set_before_word_.resize(words.size());
    uint64_t total = 0;
    for (size_t w = 0; w < words.size(); ++w) {
        set_before_word_[w] = total;
        total += count_bits(words[w]);
    }
}

size_t BitRank::rank(size_t i) const {
    // Example: rank(70) adds the marks in the words before word 1 to the marks among bits 64-69 of
    // word 1. Rank at the full length stays in range because BitSet keeps bits / 64 + 1 words.
    const uint64_t below = (uint64_t{1} << (i % 64)) - 1;
    return set_before_word_[i / 64] + count_bits(bits_.words()[i / 64] & below);
}

LineTable::LineTable(std::string_view text) : text_(text), terminator_bits_(text.size()) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            terminators_.push_back(i);
            terminator_bits_.set(i);
        }
    }
    terminator_bits_.seal();
}

size_t LineTable::index_at(size_t pos) const {
    return terminator_bits_.rank(std::min(pos, text_.size()));
}

CharRuns::CharRuns(std::string_view text, bool (*in_run)(char32_t))
    : text_size_(text.size()), starts_(text.size()), inside_(text.size()) {
    bool open = false;
    for (size_t i = 0; i < text.size();) {
        const DecodedChar c = char_at(text, i);
        if (in_run(c.code_point)) {
            if (!open) {
                runs_.push_back({i, i});
                starts_.set(i);
                open = true;
            }
            // Extends the open run to the end of this character; a character without the property
            // closes it, so the next match opens a new run.
            runs_.back().end = i + c.length;
            for (size_t b = i; b < i + c.length; ++b) inside_.set(b);
        } else {
            open = false;
        }
        i += c.length;
    }
    starts_.seal();
}

std::optional<CharRun> CharRuns::run_at(size_t pos) const {
    // The last run starting at or before pos holds it when it reaches past it.
    if (pos >= text_size_ || !inside_.test(pos)) return std::nullopt;
    const size_t starting = starts_.rank(pos + 1);
    if (starting == 0 || runs_[starting - 1].end <= pos) return std::nullopt;
    return runs_[starting - 1];
}

LineIndex::LineIndex(std::string_view text)
    : text_(text), lines_(text), white_space_(text, unicode::is_white_space) {}

size_t LineIndex::whitespace_run_newline_count(size_t pos) const {
    const size_t q = boundary_at_or_after(text_, pos);
    const std::optional<CharRun> run = white_space_.run_at(q);
    return run ? lines_.breaks_between(q, run->end) : 0;
}

size_t LineIndex::whitespace_run_newline_count_before(size_t pos) const {
    const size_t x = boundary_at_or_before(text_, pos);
    if (x == 0) return 0;
    const std::optional<CharRun> run = white_space_.run_at(x - char_before(text_, x).length);
    return run ? lines_.breaks_between(run->start, x) : 0;
}

}  // namespace quillbramble
