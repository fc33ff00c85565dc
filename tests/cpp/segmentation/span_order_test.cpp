/*
 * Checks the two span orderings, the crossing test, crossing-span removal and the fit check
 * against known cases. Span order sorts by start, end and label. Crossing order sorts by label
 * code first, and the removal keeps spans in that order. A quadratic reference removal is checked
 * against remove_crossing_spans on random spans.
 */
#include "segmentation/span_order.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quillbramble {
namespace {

constexpr Label kParagraph{Label::Paragraph};
constexpr Label kMetadata{Label::Metadata};
constexpr Label kSection{Label::Section};
constexpr Label kSentence{Label::Sentence};

// Builds a Span in its brace order of start, end, score, label, with a default score of 1.0 so
// that most cases differ only in offsets and label.
Span span(uint64_t start, uint64_t end, Label label, float score = 1.0f) {
    return Span{start, end, score, label};
}

TEST(SpanOrderTest, BothOrdersAreStable) {
    // Two spans tied on every key, told apart by score.
    const std::vector<Span> input = {span(4, 10, kSentence, 0.1f), span(0, 10, kParagraph),
                                     span(0, 4, kSentence), span(4, 10, kSentence, 0.2f),
                                     span(0, 10, kSentence), span(0, 4, kParagraph)};

    std::vector<Span> by_span = input;
    // Span order sorts by start, then end, then label. Paragraph comes before Sentence, and the
    // two (4, 10) sentences keep their input order, 0.1 before 0.2, which shows the sort is
    // stable.
    sort_in_span_order(by_span);
    EXPECT_EQ(by_span, (std::vector<Span>{span(0, 4, kParagraph), span(0, 4, kSentence),
                                          span(0, 10, kParagraph), span(0, 10, kSentence),
                                          span(4, 10, kSentence, 0.1f),
                                          span(4, 10, kSentence, 0.2f)}));

    std::vector<Span> by_crossing = input;
    // Crossing order sorts by label code first, then by start, with the longer span first on an
    // equal start. For example, both paragraphs come before any sentence, and (0, 10) comes before
    // (0, 4).
    sort_in_crossing_order(by_crossing);
    EXPECT_EQ(by_crossing, (std::vector<Span>{span(0, 10, kParagraph), span(0, 4, kParagraph),
                                              span(0, 10, kSentence), span(0, 4, kSentence),
                                              span(4, 10, kSentence, 0.1f),
                                              span(4, 10, kSentence, 0.2f)}));
}

TEST(SpanOrderTest, CrossingNeedsOverlapWithoutContainment) {
    struct Case {
        const char* name;
        Span a, b;
        bool cross;
    };
    // Only a partial overlap counts as crossing. Sharing one endpoint, containment, equal extents,
    // disjoint spans, an empty span and a reversed span never cross.
    const Case cases[] = {
        {"overlap", span(0, 10, kSentence), span(5, 15, kSentence), true},
        {"touching", span(0, 5, kSentence), span(5, 9, kSentence), false},
        {"equal starts", span(0, 10, kSentence), span(0, 4, kSentence), false},
        {"equal ends", span(0, 10, kSentence), span(6, 10, kSentence), false},
        {"identical", span(2, 6, kParagraph), span(2, 6, kSentence), false},
        {"disjoint", span(0, 2, kSentence), span(4, 6, kSentence), false},
        {"empty inside", span(0, 10, kSentence), span(5, 5, kSentence), false},
        {"reversed", span(8, 3, kSentence), span(5, 10, kSentence), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spans_cross(c.a, c.b), c.cross);
        // Each case is checked in both argument orders, so spans_cross must be symmetric.
        EXPECT_EQ(spans_cross(c.b, c.a), c.cross);
    }
}

TEST(RemoveCrossingSpansTest, SurvivorsInCrossingOrder) {
    struct Case {
        const char* name;
        std::vector<Span> input;
        std::vector<Span> expected;
    };
    // Removal walks spans in crossing order, so a lower label code beats a longer or higher-scored
    // span. A span is dropped only for crossing a span that was kept. Single reversed spans and
    // nested spans pass through unchanged.
    const Case cases[] = {
        {"empty", {}, {}},
        {"one", {span(3, 1, kSentence)}, {span(3, 1, kSentence)}},
        {"lower label code wins",
         {span(0, 10, kSentence), span(5, 15, kParagraph)},
         {span(5, 15, kParagraph)}},
        {"same label: earlier start wins, whatever the score",
         {span(5, 15, kSentence, 0.9f), span(0, 10, kSentence, 0.1f)},
         {span(0, 10, kSentence, 0.1f)}},
        {"only survivors block",
         {span(12, 20, kSection), span(5, 15, kMetadata), span(0, 10, kParagraph)},
         {span(0, 10, kParagraph), span(12, 20, kSection)}},
        {"a span crossing two paragraphs",
         {span(3, 7, kSentence), span(0, 5, kParagraph), span(5, 10, kParagraph)},
         {span(0, 5, kParagraph), span(5, 10, kParagraph)}},
        {"nested and identical spans all stay, in crossing order",
         {span(4, 10, kSentence), span(0, 4, kSentence), span(0, 10, kParagraph),
          span(0, 4, kSentence, 0.5f)},
         {span(0, 10, kParagraph), span(0, 4, kSentence), span(0, 4, kSentence, 0.5f),
          span(4, 10, kSentence)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(remove_crossing_spans(c.input), c.expected);
    }
}

// The removal as plainly stated: each span in crossing order is compared with
// every survivor before it.
std::vector<Span> remove_crossing_spans_by_comparison(std::vector<Span> spans) {
    // Sorting first makes each candidate meet the survivors that outrank it before it is judged.
    sort_in_crossing_order(spans);
    std::vector<Span> survivors;
    for (const Span& candidate : spans) {
        bool crosses = false;
        // Only survivors are compared. In "only survivors block", for example, the dropped
        // metadata span (5, 15) does not block the section (12, 20).
        for (const Span& kept : survivors) crosses = crosses || spans_cross(kept, candidate);
        if (!crosses) survivors.push_back(candidate);
    }
    return survivors;
}

TEST(RemoveCrossingSpansTest, AgreesWithComparingEverySurvivor) {
    // A fixed seed makes every round reproducible from its number.
    std::mt19937 rng(3);
    for (int round = 0; round < 500; ++round) {
        // Few offsets, so that equal starts, equal ends, touching, empty and
        // reversed spans all occur.
        const uint64_t limit = std::uniform_int_distribution<uint64_t>(1, 30)(rng);
        std::uniform_int_distribution<uint64_t> offset(0, limit);
        std::uniform_int_distribution<int> code(0, 5);
        std::vector<Span> spans;
        // Up to 40 spans over at most 31 offsets, with start and end drawn independently, so many
        // spans overlap.
        const int count = std::uniform_int_distribution<int>(0, 40)(rng);
        for (int i = 0; i < count; ++i) {
            spans.push_back(span(offset(rng), offset(rng), Label{static_cast<Label::Code>(code(rng))},
                                 static_cast<float>(i)));
        }
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(remove_crossing_spans(spans), remove_crossing_spans_by_comparison(spans));
    }
}

TEST(SpanFitsTextTest, EmptyOutOfRangeAndMisalignedSpansDoNotFit) {
    const std::string text = "\xC3\xA9.";  // é takes bytes 0 and 1
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // The text is 3 bytes. Both (0, 3) and (2, 3) start and end on character boundaries.
    EXPECT_TRUE(span_fits_text(bytes, span(0, 3, kSentence)));
    EXPECT_TRUE(span_fits_text(bytes, span(2, 3, kSentence)));
    // Start 1 falls inside the two-byte é.
    EXPECT_FALSE(span_fits_text(bytes, span(1, 3, kSentence)));
    // End 1 falls inside é.
    EXPECT_FALSE(span_fits_text(bytes, span(0, 1, kSentence)));
    // Empty spans never fit, even on a boundary.
    EXPECT_FALSE(span_fits_text(bytes, span(2, 2, kSentence)));
    // A reversed span never fits.
    EXPECT_FALSE(span_fits_text(bytes, span(3, 2, kSentence)));
    // End 4 is past the 3-byte text.
    EXPECT_FALSE(span_fits_text(bytes, span(0, 4, kSentence)));
}

}  // namespace
}  // namespace quillbramble
