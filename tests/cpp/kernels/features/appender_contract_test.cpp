// The checks every appender makes before writing, and their order.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "appender_harness.hpp"
#include "kernels/composite_kernel.hpp"
#include "kernels/features/ascii_class.hpp"
#include "kernels/features/boundary_shape.hpp"
#include "kernels/features/directional_byte_class_count.hpp"
#include "kernels/features/directional_unicode_category_group_count.hpp"
#include "kernels/features/encoded_byte_window.hpp"
#include "kernels/features/line_byte_count.hpp"
#include "kernels/features/line_byte_ngram_hash.hpp"
#include "kernels/features/line_context_metrics.hpp"
#include "kernels/features/line_shape_metrics.hpp"

namespace quillbramble {
namespace {

using harness::append_error;

// One appender under test, the prefix of its error messages, and its message for invalid UTF-8.
struct ContractCase {
    AppenderPtr appender;
    std::string message_name;
    std::string utf8_message;  // empty for appenders that accept any bytes
};

// The first four appenders take any bytes, so invalid text makes them succeed; the other five
// reject it with their own message. The list is rebuilt on each call because each case owns its
// appender.
std::vector<ContractCase> contract_cases() {
    std::vector<ContractCase> cases;
    cases.push_back({std::make_unique<AsciiClassAppender>(), "ascii-class", ""});
    cases.push_back({std::make_unique<EncodedByteWindowAppender>(2, 1), "encoded-byte-window", ""});
    cases.push_back({std::make_unique<DirectionalByteClassCountAppender>(
                         "counts", 4, 4, std::vector{ByteClass::AsciiUpper, ByteClass::Newline}),
                     "directional-byte-class-count", ""});
    cases.push_back({std::make_unique<LineByteCountAppender>(std::vector<uint8_t>{'\n', ':'},
                                                             "line_counts"),
                     "line-byte-count", ""});
    cases.push_back({std::make_unique<DirectionalUnicodeCategoryGroupCountAppender>(
                         std::vector{UnicodeCategoryGroup::Letter}, "groups", 2, 2),
                     "directional-unicode-category-group-count",
                     "directional unicode category-group features require valid UTF-8 text"});
    cases.push_back({std::make_unique<BoundaryShapeAppender>(), "boundary-shape",
                     "boundary-shape features require valid UTF-8 text"});
    cases.push_back({std::make_unique<LineShapeMetricsAppender>(), "line-shape-metrics",
                     "line-shape metrics require valid UTF-8 text"});
    cases.push_back({std::make_unique<LineContextMetricsAppender>(), "line-context-metrics",
                     "line-context metrics require valid UTF-8 text"});
    cases.push_back({std::make_unique<LineByteNgramHashAppender>(16, 1, 3), "line-byte-ngram-hash",
                     "line-byte-ngram-hash features require valid UTF-8 text"});
    return cases;
}

// append_error also checks that every failing call leaves the destination holding its sentinel
// values.
TEST(AppenderContractTest, DestinationCheckComesFirstAndWritesNothing) {
    const std::string_view invalid_utf8 = "ab\x80";
    for (const ContractCase& c : contract_cases()) {
        SCOPED_TRACE(c.message_name);
        const FloatFeatureAppender& appender = *c.appender;
        // The width comes from the appender's own block, so each wrong shape below is off by
        // exactly one row or one column.
        const uint64_t width = appender.block().width;
        const std::string mismatch = c.message_name + " appender got a mismatched destination view";
        // Three rows, then one row, for two positions.
        EXPECT_EQ(append_error(appender, "abc", 2, 3, width), mismatch);
        EXPECT_EQ(append_error(appender, "abc", 2, 1, width), mismatch);
        // One column too many, then one too few.
        EXPECT_EQ(append_error(appender, "abc", 2, 2, width + 1), mismatch);
        EXPECT_EQ(append_error(appender, "abc", 2, 2, width - 1), mismatch);
        // Invalid bytes with a wrong shape still give the mismatch message, which shows that the
        // shape check runs first.
        EXPECT_EQ(append_error(appender, invalid_utf8, 1, 2, width), mismatch);
        // Then the UTF-8 check, made even without positions.
        EXPECT_EQ(append_error(appender, invalid_utf8, 0, 0, width), c.utf8_message);
        // With a matching shape, the UTF-8 message appears; for appenders that take any bytes it
        // is empty, meaning success.
        EXPECT_EQ(append_error(appender, invalid_utf8, 2, 2, width), c.utf8_message);
        // Empty text with no positions succeeds for every appender.
        EXPECT_EQ(append_error(appender, "", 0, 0, width), "");
    }
}

}  // namespace
}  // namespace quillbramble
