#include "kernels/features/line_byte_ngram_hash.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "appender_harness.hpp"

namespace quillbramble {
namespace {

using harness::append_error;
using harness::append_rows;

std::vector<float> row_of(const LineByteNgramHashAppender& appender, std::string_view text,
                          uint32_t position = 0) {
    return append_rows(appender, text, {position}).value().at(0);
}

TEST(LineByteNgramHashAppenderTest, WorkedExampleAndScaling) {
    // «abc» hashes to 0x00431519134165F2: bucket 2 of 16, bit 63 clear.
    std::vector<float> abc(16, 0.0f);
    abc[2] = 1.0f;
    EXPECT_EQ(row_of(LineByteNgramHashAppender(16, 3, 3), "abc"), abc);
    EXPECT_EQ(row_of(LineByteNgramHashAppender(16, 3, std::numeric_limits<uint64_t>::max()),
                     "abc"), abc);
    EXPECT_EQ(LineByteNgramHashAppender(16, 3, 3).block(),
              (FeatureBlock{"line_byte_ngram_hash", 0, 16}));

    // «abcd» with lengths 3 to 5: two 3-grams and one 4-gram, each ±1/sqrt(3).
    const std::vector<float> abcd = row_of(LineByteNgramHashAppender(1u << 20, 3, 5), "abcd");
    std::vector<float> magnitudes;
    for (float v : abcd) {
        if (v != 0.0f) magnitudes.push_back(std::fabs(v));
    }
    EXPECT_EQ(magnitudes, std::vector<float>(3, 1.0f / std::sqrt(3.0f)));

    // One bucket: 38 n-grams of 1 to 4 bytes, 23 with bit 63 clear and 15 with it set.
    EXPECT_EQ(row_of(LineByteNgramHashAppender(1, 1, 4), "Hello world"),
              std::vector<float>{8.0f * (1.0f / std::sqrt(38.0f))});

    const std::vector<float> zeros(16, 0.0f);
    EXPECT_EQ(row_of(LineByteNgramHashAppender(16, 3, 5), "ab"), zeros);
    EXPECT_EQ(row_of(LineByteNgramHashAppender(16, 3, 5), " \t\xE3\x80\x80 "), zeros);
}

TEST(LineByteNgramHashAppenderTest, WhichLinesHashAlike) {
    const LineByteNgramHashAppender appender(1000, 1, 4);
    struct Case {
        std::string_view a;
        uint32_t at_a;
        std::string_view b;
        uint32_t at_b;
        bool same;
    };
    const Case cases[] = {
        {"ABC", 0, "abc", 0, true},                   // ASCII capitals are folded
        {"\xC3\x80" "BC", 0, "\xC3\xA0" "bc", 0, false},  // others are not
        {" \tabc\xE2\x80\xA8", 0, "abc", 0, true},    // white space at the ends adds nothing
        {"a bc", 0, "abc", 0, false},                 // inside it does
        {"abc\r\nx", 0, "abc\nx", 0, true},           // the CR is not part of the line
        {"x\nabc def", 2, "x\nabc def", 8, true},     // positions on one line
        {"abc\n", 9, "x\n", 0, false},                // beyond the end: the empty last line
        {"abc\n", 9, "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.a)) + " vs " +
                     ::testing::PrintToString(std::string(c.b)));
        EXPECT_EQ(row_of(appender, c.a, c.at_a) == row_of(appender, c.b, c.at_b), c.same);
    }
}

TEST(LineByteNgramHashAppenderTest, ConfigurationIsCheckedFirstAtEveryCall) {
    const std::string invalid = "line-byte-ngram-hash appender got an invalid configuration";
    const LineByteNgramHashAppender bad[] = {{0, 1, 3}, {16, 0, 3}, {16, 4, 3}};
    for (const LineByteNgramHashAppender& appender : bad) {
        SCOPED_TRACE(::testing::Message() << appender.buckets << " " << appender.min_n << " "
                                          << appender.max_n);
        EXPECT_EQ(append_error(appender, "abc", 0, 0, appender.buckets), invalid);
        EXPECT_EQ(append_error(appender, "ab\x80", 2, 5, 7), invalid);
    }
}

}  // namespace
}  // namespace quillbramble
