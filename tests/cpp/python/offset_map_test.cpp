/*
 * Checks OffsetMap::build, which takes a UTF-8 text and a list of offsets in bytes or characters
 * and maps each one to the other unit. It fails with one offset when any offset falls inside a
 * character or past the end of the text.
 */
#include "python/offset_map.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace quillbramble::python {
namespace {

// "é" takes bytes 0-1, "a" byte 2, "𝄞" bytes 3-6: 7 bytes, 3 characters.
constexpr std::string_view kText = "\xC3\xA9" "a" "\xF0\x9D\x84\x9E";

TEST(OffsetMap, MapsBoundariesBothWays) {
    const struct {
        OffsetUnit from;
        std::vector<uint64_t> offsets, expected;
    } cases[] = {
        {OffsetUnit::Byte, {7, 0, 3, 2, 3}, {3, 0, 2, 1, 2}},
        {OffsetUnit::Char, {3, 0, 2, 1}, {7, 0, 3, 2}},
        {OffsetUnit::Byte, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from == OffsetUnit::Byte ? "bytes" : "chars");
        // Offsets may repeat and come unsorted, and the end of the text (7 bytes, 3 characters) is
        // a valid boundary that maps to the other end.
        const auto map = OffsetMap::build(kText, c.offsets, c.from);
        ASSERT_TRUE(map.has_value());
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_EQ(map->at(c.offsets[i]), c.expected[i]);
        }
    }
}

TEST(OffsetMap, FailsWithTheSmallestOffsetOffABoundary) {
    const struct {
        std::string_view text;
        OffsetUnit from;
        std::vector<uint64_t> offsets;
        uint64_t failing;
    } cases[] = {
        {kText, OffsetUnit::Byte, {9, 1, 3}, 1},    // inside é wins over past the end
        {kText, OffsetUnit::Byte, {0, 5}, 5},       // inside 𝄞
        {kText, OffsetUnit::Byte, {8, 7}, 8},       // past the end
        {kText, OffsetUnit::Char, {4, 3, 0}, 4},
        {"", OffsetUnit::Char, {0, 1}, 1},
        {"", OffsetUnit::Byte, {2}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        // The error holds the smallest bad offset, not the first one listed, and in the empty text
        // only offset 0 is a boundary.
        const auto map = OffsetMap::build(c.text, c.offsets, c.from);
        ASSERT_FALSE(map.has_value());
        EXPECT_EQ(map.error(), c.failing);
    }
}

}  // namespace
}  // namespace quillbramble::python
