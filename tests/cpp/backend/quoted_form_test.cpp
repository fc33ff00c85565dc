#include "backend/quoted_form.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "backend/msgpack_decoder.hpp"

namespace quillbramble {
namespace {

TEST(QuotedFormTest, EscapesWhatCannotStandAsItIs) {
    const struct {
        std::string_view text;
        std::string_view quoted;
    } cases[] = {
        {"", R"("")"},
        {"it's a \"test\" \\", R"("it's a \"test\" \\")"},
        {std::string_view("\t\n\r\0", 4), R"("\t\n\r\0")"},
        {"\x07\x7f", R"("\u{7}\u{7f}")"},
        {"caf\xc3\xa9 \xf0\x9f\x99\x82", "\"caf\xc3\xa9 \xf0\x9f\x99\x82\""},     // printable as they are
        {"e\xcc\x81", R"("e\u{301}")"},                                          // Grapheme_Extend
        {"a\xe2\x80\x8d" "b", R"("a\u{200d}b")"},                                // zero-width joiner
        {"\xc2\xa0\xc2\xad\xe2\x80\xa8", R"("\u{a0}\u{ad}\u{2028}")"},           // spaces, format, separator
        {"\xcd\xb8", R"("\u{378}")"},                                            // unassigned
        {"\xff" "a", "\"\xef\xbf\xbd" "a\""},                                     // not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(quoted_form(c.text), c.quoted);
    }
}

// The fault message gives the length of the bad sequence and where it starts. utf8_lossy puts one
// replacement character for a truncated 2- or 3-byte prefix, but one per byte for an overlong
// form, a surrogate or a code point above U+10FFFF.
TEST(QuotedFormTest, Utf8Faults) {
    const struct {
        std::vector<uint8_t> bytes;
        std::string message;  // empty: valid
        std::string lossy;
    } cases[] = {
        {{'a', 0xc3, 0xa9}, "", "a\xc3\xa9"},
        {{0x80}, "invalid utf-8 sequence of 1 bytes from index 0", "\xef\xbf\xbd"},
        {{'a', 0xe0, 0x80, 0x80}, "invalid utf-8 sequence of 1 bytes from index 1",
         "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // overlong: every byte refused alone
        {{0xed, 0xa0, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0",
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
        {{0xe2, 0x82, 'x'}, "invalid utf-8 sequence of 2 bytes from index 0", "\xef\xbf\xbdx"},
        {{0xf0, 0x9f, 0x99, 'x'}, "invalid utf-8 sequence of 3 bytes from index 0", "\xef\xbf\xbdx"},
        {{'a', 'b', 0xf0, 0x9f}, "incomplete utf-8 byte sequence from index 2", "ab\xef\xbf\xbd"},
        {{0xf4, 0x90, 0x80, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0",
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto fault = first_utf8_fault(c.bytes);
        EXPECT_EQ(fault ? describe_utf8_fault(*fault) : "", c.message);
        EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
    }
}

// float_text always shows a point (1.0, -0.0) and never an exponent: 1e21 prints all 22 digits and
// 1e-7 prints as 0.0000001. For 0.1f widened to double, it gives the shortest digits that
// round-trip that double, not those of the float.
TEST(FloatTextTest, ShortestDecimalWithAPoint) {
    const struct {
        double value;
        std::string text;
    } cases[] = {
        {1.5, "1.5"},
        {1.0, "1.0"},
        {-0.0, "-0.0"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {123456.789, "123456.789"},
        {1e-7, "0.0000001"},
        {1e21, "1000000000000000000000.0"},
        {-2.5e-3, "-0.0025"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "NaN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(float_text(c.value), c.text);
    }
}

}  // namespace
}  // namespace quillbramble
