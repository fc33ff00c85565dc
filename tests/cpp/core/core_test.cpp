/*
 * Unit tests for the core value types: how a feature schema derives its width, the 32-bit limit on
 * byte positions, and the bounds and row addressing of mutable matrix views. They also cover UTF-8
 * validation, decoding in both directions and encoding, and the text built from OS error codes.
 * Broken preconditions must surface as BrokenInvariant exceptions, whose messages the tests match
 * exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data.hpp"
#include "core/error.hpp"
#include "core/text.hpp"

namespace quillbramble {
namespace {

TEST(FeatureSchemaTest, WidthIsTheLargestBlockEnd) {
    EXPECT_EQ(FeatureSchema::new_({}).width, 0u);
    // Width is the largest block end, offset plus width: here b ends at 6 + 22 = 28.
    EXPECT_EQ(FeatureSchema::new_({{"a", 0, 6}, {"b", 6, 22}}).width, 28u);
    // Blocks are not summed: a ends at 10 and b at 2 + 3 = 5, so the overlapping pair still gives
    // 10.
    EXPECT_EQ(FeatureSchema::new_({{"a", 0, 10}, {"b", 2, 3}}).width, 10u);
}

TEST(BytePosTest, FromUsizeAcceptsExactly32Bits) {
    // 4294967295 is the largest u32, so it is kept as is; the next value up must throw.
    EXPECT_EQ(BytePos::from_usize(4294967295ull).value, 4294967295u);
    try {
        (void)BytePos::from_usize(4294967296ull);
        FAIL() << "expected a broken invariant";
    } catch (const BrokenInvariant& e) {
        EXPECT_STREQ(e.what(), "byte position must fit in u32");
    }
}

TEST(MatrixViewTest, SubviewBoundsAndAddressing) {
    std::vector<float> storage(15);
    for (size_t i = 0; i < storage.size(); ++i) storage[i] = static_cast<float>(i);
    // Each element holds its own flat index, so row r, column c of this 3 x 5 view holds 5r + c.
    const MatrixViewMut view = MatrixViewMut::dense(storage, 3, 5);

    // The first argument is the starting column and the second the column count, so starting at 5
    // with 0 columns sits exactly at the right edge and is allowed.
    EXPECT_EQ(view.subview(5, 0).cols, 0u);
    const MatrixViewMut sub = view.subview(3, 2);
    EXPECT_EQ(sub.rows, 3u);
    EXPECT_EQ(sub.cols, 2u);
    for (uint64_t r = 0; r < 3; ++r) {
        // Each subview row begins 3 floats into the matching parent row, so the subview addresses
        // the parent's storage.
        EXPECT_EQ(sub.row_mut(r).data(), view.row_mut(r).data() + 3) << "row " << r;
    }
    try {
        (void)view.subview(4, 2);
        FAIL() << "expected a broken invariant";
    } catch (const BrokenInvariant& e) {
        EXPECT_STREQ(e.what(), "subview must stay inside the parent view");
    }
    // Row 3 is one past the last of the 3 rows.
    EXPECT_THROW((void)view.row_mut(3), BrokenInvariant);
}

TEST(TextBytesTest, Utf8Validation) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", true},
        {"\x80", false},                  // lone continuation byte
        {"ab\xE2\x82", false},            // sequence cut short at the end
        {"\xC0\xAF", false},              // overlong
        {"\xED\xA0\x80", false},          // surrogate
        {"\xF4\x90\x80\x80", false},      // above U+10FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // as_utf8_str gives a value only for fully valid input, and that value must equal the
        // input bytes.
        const auto text = TextBytes::from_utf8(c.bytes).as_utf8_str();
        EXPECT_EQ(text.has_value(), c.valid);
        if (text) {
            EXPECT_EQ(*text, c.bytes);
        }
    }
}

TEST(Utf8Test, DecodesForwardAndBackward) {
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const auto bytes = TextBytes::from_utf8(s).bytes();
    const char32_t expected[] = {U'a', 0xE9, 0x20AC, 0x1F600};
    size_t pos = 0;
    for (char32_t cp : expected) {
        const DecodedChar c = decode_utf8_at(bytes, pos);
        EXPECT_EQ(c.code_point, cp);
        pos += c.length;
        // Decoding backwards from the end of a character must give back the same code point, and
        // that end must count as a boundary.
        EXPECT_EQ(decode_utf8_before(bytes, pos).code_point, cp);
        EXPECT_TRUE(is_char_boundary(bytes, pos));
    }
    // Byte 2 is inside the two-byte character that starts at byte 1.
    EXPECT_FALSE(is_char_boundary(bytes, 2));
    std::string encoded;
    for (char32_t cp : expected) append_utf8(encoded, cp);
    EXPECT_EQ(encoded, s);
}

TEST(OsErrorTextTest, DescriptionThenCode) {
    // The expected text is the system's description of the error number, then the number in
    // parentheses.
    EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace quillbramble
