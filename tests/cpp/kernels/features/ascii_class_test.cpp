#include "kernels/features/ascii_class.hpp"

#include <gtest/gtest.h>

#include "appender_harness.hpp"

namespace quillbramble {
namespace {

using harness::append_rows;

TEST(AsciiClassAppenderTest, ClassesOfTheBytesBeforeAndAfterTheNext) {
    struct Case {
        std::string_view text;
        uint32_t position;
        std::vector<float> row;
    };
    const Case cases[] = {
        {"Ab", 0, {0, 0, 0, 0, 0, 1}},               // nothing before; after is b
        {"Ab", 1, {0, 1, 0, 0, 0, 0}},               // last byte: nothing after
        {"Ab", 2, {0, 0, 1, 0, 0, 0}},               // at the end: before is b
        {"Ab", 3, {0, 0, 0, 0, 0, 0}},               // past the end
        {" \xC3\xA9x", 1, {1, 0, 0, 0, 0, 0}},       // after is the accent's 2nd byte
        {"a\tB", 1, {0, 0, 1, 0, 1, 0}},             // the tab at p is not looked at
        {"\x0B_Y", 1, {0, 0, 0, 0, 1, 0}},           // a vertical tab is no white space
        {"\r_\n", 1, {1, 0, 0, 1, 0, 0}},
        {"Z9.", 1, {0, 1, 0, 0, 0, 0}},              // digits and punctuation: no column
    };
    const AsciiClassAppender appender;
    EXPECT_EQ(appender.block(), (FeatureBlock{"ascii_classes", 0, 6}));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(std::string(c.text))
                                        << " at " << c.position);
        EXPECT_EQ(append_rows(appender, c.text, {c.position}), harness::Rows{c.row});
    }
}

}  // namespace
}  // namespace quillbramble
