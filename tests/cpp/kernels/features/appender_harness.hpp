// Runs one appender the way the composite kernel does, over a dense
// destination, for table-driven tests; and builds varied texts and position
// lists for comparing the appenders' rows with per-position references.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/traits.hpp"

namespace quillbramble::harness {

// The value the destination holds before the appender runs, so tests can see
// which values the appender wrote.
inline constexpr float kUntouched = -99.0f;

using Rows = std::vector<std::vector<float>>;

inline std::vector<BytePos> to_positions(const std::vector<uint32_t>& values) {
    std::vector<BytePos> positions;
    for (uint32_t v : values) positions.push_back(BytePos{v});
    return positions;
}

// The appender's rows for `positions`, or its error message.
inline std::expected<Rows, std::string> append_rows(const FloatFeatureAppender& appender,
                                                    std::string_view text,
                                                    const std::vector<uint32_t>& positions) {
    const uint64_t width = appender.block().width;
    std::vector<float> storage(positions.size() * width, kUntouched);
    MatrixViewMut out = MatrixViewMut::dense(storage, positions.size(), width);
    std::vector<uint8_t> scratch;
    const std::vector<BytePos> pos = to_positions(positions);
    if (auto status = appender.append_into(TextBytes::from_utf8(text), pos, out, scratch);
        !status) {
        return std::unexpected(status.error().message);
    }
    Rows rows;
    for (size_t r = 0; r < positions.size(); ++r) {
        rows.emplace_back(storage.begin() + static_cast<ptrdiff_t>(r * width),
                          storage.begin() + static_cast<ptrdiff_t>((r + 1) * width));
    }
    return rows;
}

// The error of a call with `positions` zeros and a `rows` x `cols`
// destination, "" on success; a failing call must leave the destination
// untouched.
inline std::string append_error(const FloatFeatureAppender& appender, std::string_view text,
                                size_t positions, uint64_t rows, uint64_t cols) {
    std::vector<float> storage(rows * cols, kUntouched);
    MatrixViewMut out = MatrixViewMut::dense(storage, rows, cols);
    std::vector<uint8_t> scratch;
    const std::vector<BytePos> pos(positions, BytePos{0});
    const auto status = appender.append_into(TextBytes::from_utf8(text), pos, out, scratch);
    if (status) return "";
    EXPECT_EQ(storage, std::vector<float>(rows * cols, kUntouched)) << "written on failure";
    return status.error().message;
}

// Pieces mixing letters, digits, punctuation, brackets, spaces, tabs, every
// kind of line end, blank lines and multi-byte characters.
inline constexpr std::string_view kVariedPieces[] = {
    "a", "Q", "7", " ", "\t", "\n", "\r", "\r\n", "\n\n", "\r\n\r\n", ":", ",", ".",
    "\"", "'", "#", "-", "*", "<", ">", "(", "]", "{", "\xC3\xA9", "\xE2\x82\xAC",
    "\xF0\x9F\x98\x80", "\xE2\x80\xA8", "\xCC\x81", "\x0B", "Word", "x9"};

// Texts of 1 to 60 random pieces (kVariedPieces unless given); valid UTF-8
// when the pieces are. The first text is empty.
inline std::vector<std::string> varied_texts(
    size_t count, uint32_t seed, std::span<const std::string_view> pieces = kVariedPieces) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<size_t> length(1, 60);
    std::vector<std::string> texts = {""};
    while (texts.size() < count) {
        std::string text;
        for (size_t n = length(rng); n > 0; --n) text += pieces[piece(rng)];
        texts.push_back(std::move(text));
    }
    return texts;
}

// Every position from 0 to a few past the end, then a shuffled copy with
// repeats, so rows cannot rely on positions being increasing or distinct.
inline std::vector<uint32_t> varied_positions(size_t text_len, uint32_t seed) {
    std::vector<uint32_t> positions;
    for (uint32_t p = 0; p <= text_len + 3; ++p) positions.push_back(p);
    std::vector<uint32_t> shuffled = positions;
    shuffled.insert(shuffled.end(), positions.begin(), positions.begin() + positions.size() / 2);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    positions.insert(positions.end(), shuffled.begin(), shuffled.end());
    return positions;
}

// Checks the appender's rows against `reference(text, p)`, a straightforward
// computation of one position's row, over every text and varied positions.
template <class Reference>
void expect_rows_match(const FloatFeatureAppender& appender,
                       const std::vector<std::string>& texts, uint32_t seed,
                       Reference reference) {
    for (const std::string& text : texts) {
        const std::vector<uint32_t> positions = varied_positions(text.size(), seed++);
        Rows expected;
        for (uint32_t p : positions) expected.push_back(reference(text, p));
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(append_rows(appender, text, positions), expected);
    }
}

}  // namespace quillbramble::harness
