/*
 * Checks the appender that writes two blocks of per-group shares for each position. The first
 * block covers up to left characters before the position's character, and the second covers up to
 * right characters after it. Fixed cases pin the column layout and the edge cases. Empty text must
 * leave rows untouched. A reference built from decode_unicode_categories is compared with the
 * appender over varied texts and window sizes.
 */
#include "kernels/features/directional_unicode_category_group_count.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "appender_harness.hpp"

namespace quillbramble {
namespace {

using harness::append_rows;
using harness::Rows;
using enum UnicodeCategoryGroup;

// The order of these six groups gives the column layout of the first cases: columns 0 to 5 hold
// the left window and columns 6 to 11 the right.
const std::vector<UnicodeCategoryGroup> kSixGroups = {Letter,   Number,    Punctuation,
                                                     Symbol,   Separator, Other};

TEST(DirectionalUnicodeCategoryGroupCountAppenderTest, GroupSharesOfTheTwoWindows) {
    struct Case {
        std::vector<UnicodeCategoryGroup> groups;
        uint64_t left, right;
        std::string_view text;
        uint32_t position;
        std::vector<float> row;
    };
    // In the first case, position 2 is the comma, character 2. The left window holds A and 1, so
    // Letter and Number get 0.5 each. The right window holds the space and b, so columns 6
    // (Letter) and 10 (Separator) get 0.5. Positions 5 and 9 lie past the end and give the same
    // row as 4, the last character.
    const Case cases[] = {
        {kSixGroups, 2, 2, "A1, b", 2, {0.5f, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0}},
        {kSixGroups, 2, 2, "A1, b", 0, {0, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0}},
        {kSixGroups, 2, 2, "A1, b", 4, {0, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0}},
        {kSixGroups, 2, 2, "A1, b", 5, {0, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0}},
        {kSixGroups, 2, 2, "A1, b", 9, {0, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0}},
        // Windows count characters; a position inside one is that character.
        {{Letter, Symbol}, 1, 1, "x\xC3\xA9\xE2\x82\xACy", 2, {1, 0, 0, 1}},
        {{Letter, Symbol}, 1, 1, "x\xC3\xA9\xE2\x82\xACy", 4, {1, 0, 1, 0}},
        {{Letter, Letter}, 3, 0, "a\n\tb", 3, {1.0f / 3, 1.0f / 3, 0, 0}},
        {{Mark, Other}, 0, 0, "a\xCC\x81", 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(std::string(c.text))
                                          << " at " << c.position);
        const DirectionalUnicodeCategoryGroupCountAppender appender(c.groups, "groups", c.left,
                                                                    c.right);
        // The block width is twice the group count: one column per group in each window.
        EXPECT_EQ(appender.block(), (FeatureBlock{"groups", 0, 2 * c.groups.size()}));
        EXPECT_EQ(append_rows(appender, c.text, {c.position}), Rows{c.row});
    }
}

TEST(DirectionalUnicodeCategoryGroupCountAppenderTest, EmptyTextWritesNothing) {
    const DirectionalUnicodeCategoryGroupCountAppender appender(kSixGroups, "groups", 2, 2);
    // Without characters, both positions keep the harness's untouched marker in all 12 columns.
    EXPECT_EQ(append_rows(appender, "", {0, 3}),
              Rows(2, std::vector<float>(12, harness::kUntouched)));
}

// The row of one position straight from the rule: a binary search for the
// character, then a walk over each window. A text without characters gets
// nothing written.
std::vector<float> reference_row(const DecodedCategories& decoded, uint32_t p, uint64_t left,
                                 uint64_t right, const std::vector<UnicodeCategoryGroup>& groups) {
    const size_t n = decoded.starts.size();
    // An empty text leaves the row as the untouched marker, which matches the empty-text test.
    if (n == 0) return std::vector<float>(2 * groups.size(), harness::kUntouched);
    // upper_bound finds the first start after p, and stepping back one gives the last start at or
    // before p. A p past the end therefore lands on the last character.
    const size_t c = static_cast<size_t>(
        std::upper_bound(decoded.starts.begin(), decoded.starts.end(), BytePos{p}) -
        decoded.starts.begin() - 1);
    std::vector<float> row(2 * groups.size(), 0.0f);
    auto count_window = [&](size_t begin, size_t end, size_t column) {
        for (size_t i = begin; i < end; ++i) {
            for (size_t j = 0; j < groups.size(); ++j) {
                row[column + j] += decoded.groups[i] == groups[j] ? 1.0f : 0.0f;
            }
        }
        for (size_t j = 0; j < groups.size(); ++j) {
            // Dividing by the window's character count, or by 1 when the window is empty, turns
            // counts into shares; an empty window stays all zeros.
            row[column + j] /= static_cast<float>(std::max<size_t>(end - begin, 1));
        }
    };
    // min keeps the left start from dropping below zero when fewer than left characters precede c.
    count_window(c - std::min<size_t>(c, left), c, 0);
    // Both bounds are clamped to n, so the right window is empty at the last character and shorter
    // near the end.
    count_window(std::min(c + 1, n), std::min<size_t>(c + 1 + right, n), groups.size());
    return row;
}

TEST(DirectionalUnicodeCategoryGroupCountAppenderTest, RowsMatchTheWindowRuleOnVariedTexts) {
    std::vector<UnicodeCategoryGroup> groups = kSixGroups;
    // Seven groups widen every row to 14 columns.
    groups.push_back(Mark);
    const std::vector<std::string> texts = harness::varied_texts(40, 13);
    // The window pairs are unequal sizes, 64 on both sides, and an empty left window.
    for (const auto& [left, right] : {std::pair<uint64_t, uint64_t>{3, 5}, {64, 64}, {0, 1}}) {
        const DirectionalUnicodeCategoryGroupCountAppender appender(groups, "groups", left, right);
        harness::expect_rows_match(appender, texts, 1, [&](std::string_view text, uint32_t p) {
            return reference_row(decode_unicode_categories(text), p, left, right, groups);
        });
    }
}

}  // namespace
}  // namespace quillbramble
