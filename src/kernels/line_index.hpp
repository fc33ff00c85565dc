// Per-call indexes over a text's lines and character runs. Each is built in
// one pass over the text, so that an appender answers every position of a
// call in constant time instead of walking the position's line or white-space
// run again: a call costs time linear in the text plus the positions, even
// for one 1 MB line or 1 MB of white space. They follow the line rules of
// line_helpers.hpp; the appenders' differential test holds them to those.
//
// LineTable and LineIndex borrow the text they are built from (line() and
// text() return slices of it): the text must outlive them. CharRuns keeps
// only offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillbramble {

// A fixed-length bit sequence.
class BitSet {
public:
    explicit BitSet(size_t bits) : words_(bits / 64 + 1, 0) {}

    void set(size_t i) { words_[i / 64] |= uint64_t{1} << (i % 64); }
    bool test(size_t i) const { return (words_[i / 64] >> (i % 64)) & 1; }
    const std::vector<uint64_t>& words() const { return words_; }

private:
    std::vector<uint64_t> words_;
};

// A fixed-length bit sequence with constant-time rank; about 2 bits of memory
// per bit.
class BitRank {
public:
    explicit BitRank(size_t bits) : bits_(bits) {}

    void set(size_t i) { bits_.set(i); }
    // Call once after the last set() and before the first rank().
    void seal();
    // The number of set bits in [0, i), for i up to the length.
    size_t rank(size_t i) const;

private:
    BitSet bits_;
    std::vector<uint64_t> set_before_word_;
};

// The lines of a text: every LF and every CR ends one. Line k starts after
// the k-th terminator (or at 0) and ends at the next one (or at the end).
class LineTable {
public:
    explicit LineTable(std::string_view text);

    size_t count() const { return terminators_.size() + 1; }
    // The line that contains min(pos, len); a terminator belongs to the line
    // it ends.
    size_t index_at(size_t pos) const;
    size_t start(size_t k) const { return k == 0 ? 0 : terminators_[k - 1] + 1; }
    size_t end(size_t k) const { return k < terminators_.size() ? terminators_[k] : text_.size(); }
    std::string_view line(size_t k) const { return text_.substr(start(k), end(k) - start(k)); }
    // True for the line that no terminator ends.
    bool is_last(size_t k) const { return k == terminators_.size(); }
    // The number of LF and CR characters in [from, to).
    size_t breaks_between(size_t from, size_t to) const {
        return terminator_bits_.rank(to) - terminator_bits_.rank(from);
    }

private:
    std::string_view text_;
    std::vector<size_t> terminators_;
    BitRank terminator_bits_;
};

// A maximal run of consecutive characters sharing one property, [start, end).
struct CharRun {
    size_t start = 0;
    size_t end = 0;
};

// The maximal runs of a text's characters that have one property (white
// space, closing marks).
class CharRuns {
public:
    CharRuns(std::string_view text, bool (*in_run)(char32_t));

    // The run holding the character that starts at `pos`, if it has the
    // property; nothing at or beyond the end.
    std::optional<CharRun> run_at(size_t pos) const;

private:
    size_t text_size_;
    std::vector<CharRun> runs_;
    BitRank starts_;
    // Every byte inside a run; most positions are not, and need no rank.
    BitSet inside_;
};

// A text's lines and white-space runs, for the appenders that look at both.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);

    std::string_view text() const { return text_; }
    const LineTable& lines() const { return lines_; }
    // The white-space run holding the character that starts at `pos`, if any.
    std::optional<CharRun> white_space_at(size_t pos) const { return white_space_.run_at(pos); }
    // The same counts as the line helpers of these names, in constant time.
    size_t whitespace_run_newline_count(size_t pos) const;
    size_t whitespace_run_newline_count_before(size_t pos) const;

private:
    std::string_view text_;
    LineTable lines_;
    CharRuns white_space_;
};

}  // namespace quillbramble
