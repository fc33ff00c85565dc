/*
 * Table tests for splitting text into trimmed line candidates and for scanning a byte range for
 * its first and last non-white-space characters. Every offset is a byte offset into the UTF-8
 * text, and each row is traced by its name so that a failing row can be identified.
 */
#include "segmentation/line_candidates.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillbramble {
namespace {

TEST(LineCandidatesTest, TrimmedLinesThatAreNotBlank) {
    struct Case {
        const char* name;
        std::string text;
        // Each triple gives the trimmed start and end bytes of a line, plus a third value that
        // equals the start in every row; for " abc " the line is bytes 1 to 4.
        std::vector<LineCandidate> expected;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"blank", " \t\n\r\n \xE3\x80\x80\n\xC2\xA0", {}},
        {"one line, no terminator", " abc ", {{1, 4, 1}}},
        {"final terminator adds nothing", "  abc  \n", {{2, 5, 2}}},
        {"CR LF ends a line and an empty one", "a\r\nb", {{0, 1, 0}, {3, 4, 3}}},
        {"lone CR ends a line", "a\rb", {{0, 1, 0}, {2, 3, 2}}},
        {"U+2028 ends no line", "a\xE2\x80\xA8" "b", {{0, 5, 0}}},
        {"other white space is trimmed", "\x0B\x0C x\xC2\x85\n", {{3, 4, 3}}},
        {"multi-byte edges", "\xC3\xA9t\xC3\xA9\n\xE2\x80\x83z", {{0, 5, 0}, {9, 10, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_candidates(c.text), c.expected);
    }
}

TEST(NonspaceScanTest, RangeRuleAndWhiteSpace) {
    struct Case {
        const char* name;
        std::string text;
        // The range is [from, to). next is the first byte of the first non-white-space character
        // in it, and previous_end is the byte just past the last one. Both are empty when the
        // range is empty or reversed, starts beyond the text, or cuts a character.
        uint64_t from, to;
        std::optional<uint64_t> next, previous_end;
    };
    const std::string euro = "\xE2\x82\xAC";  // three bytes, not white space
    const Case cases[] = {
        {"whole range", " a b ", 0, 5, 1, 4},
        {"one three-byte character", "x" + euro + "y", 1, 4, 1, 4},
        {"from after to", " a b ", 3, 2, std::nullopt, std::nullopt},
        {"empty range", " a b ", 2, 2, std::nullopt, std::nullopt},
        {"from inside a character", euro + "a", 1, 4, std::nullopt, std::nullopt},
        {"to inside a character", "a" + euro, 0, 2, std::nullopt, std::nullopt},
        {"from beyond the text", "abc", 7, 9, std::nullopt, std::nullopt},
        {"to beyond the text is clamped", " ab ", 0, 100, 1, 3},
        {"white space only", " \t\xE3\x80\x80\xC2\xA0", 0, 7, std::nullopt, std::nullopt},
        {"stops at the range", "a  b", 1, 3, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(next_nonspace_position(c.text, c.from, c.to), c.next);
        EXPECT_EQ(previous_nonspace_end(c.text, c.from, c.to), c.previous_end);
    }
}

}  // namespace
}  // namespace quillbramble
