// The whole segmentation over arbitrary texts: whatever the text, every call
// succeeds and its spans keep the promises callers rely on. Under the
// sanitizer build this also guards every appender against reads outside the
// text on odd inputs (lone CRs, marks, 4-byte characters, Unicode spaces).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "segmentation/segmenter.hpp"
#include "support/span_promises.hpp"
#include "support/test_bundle.hpp"

namespace quillbramble {
namespace {

std::string random_text(std::mt19937& rng) {
    static const char* const kPieces[] = {
        "a",  "Zq", "word", ".",  "!",  "?",  " ",    "  ",   "\n",   "\n\n",
        "\r", "\r\n", "\t", "\"", "'",  ")",  "# ",   "- ",   "* ",   ": ",
        "\xC3\xA9",          // é
        "e\xCC\x81",         // e and a combining acute accent
        "\xE2\x80\xA8",      // line separator
        "\xE3\x80\x80",      // ideographic space
        "\xC2\xA0",          // no-break space
        "\xF0\x9F\x98\x80",  // a 4-byte character
        "\xE2\x80\x9D",      // a closing quotation mark
    };
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int> length(0, 80);
    std::string text;
    for (int i = length(rng); i > 0; --i) text += kPieces[piece(rng)];
    return text;
}

TEST(SegmentationRobustnessTest, EveryTextGivesSpansThatKeepTheirPromises) {
    std::mt19937 rng(20261214);
    for (uint64_t min_span_bytes : {1u, 3u}) {
        const BurnSentenceSegmenter segmenter = test_support::load_every_block_bundle(min_span_bytes);
        for (int round = 0; round < 300; ++round) {
            const std::string text = random_text(rng);
            SCOPED_TRACE(testing::PrintToString(text));
            const auto annotation = segmenter.annotate(text);
            ASSERT_TRUE(annotation) << annotation.error().message;
            EXPECT_EQ(test_support::broken_span_promise(text, annotation->spans, min_span_bytes),
                      std::nullopt);
            ASSERT_EQ(test_support::without_tags(annotation->tagged), text);
        }
    }
}

}  // namespace
}  // namespace quillbramble
