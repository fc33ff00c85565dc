// The whole segmentation over arbitrary texts: whatever the text, every call
// succeeds and its spans keep the promises callers rely on. Under the
// sanitizer build this also guards every appender against reads outside the
// text on odd inputs (lone CRs, marks, 4-byte characters, Unicode spaces).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/text.hpp"
#include "segmentation/bundle_loader.hpp"
#include "segmentation/segmenter.hpp"
#include "segmentation/span_order.hpp"
#include "support/test_bundle.hpp"

namespace quillbramble {
namespace {

using test_support::BundleSpec;
using test_support::ScoreRule;
using test_support::StructureSpec;
using test_support::TempDir;

// Column 15 of a sentence row and column 7 of a structure row code the byte
// at the row's position (letters 1 to 26, other bytes 0 or below), so these
// rules make sentences end at non-letters and give each label its own lines.
BurnSentenceSegmenter load_every_block(uint64_t min_span_bytes) {
    TempDir dir;
    BundleSpec spec;
    StructureSpec structure;
    structure.labels = {Label{Label::Paragraph}, Label{Label::Metadata}, Label{Label::Section},
                        Label{Label::ListItem}, Label{Label::Dialogue}};
    BurnStructureFeatureConfig features;
    features.line_ngram_buckets = 16;
    features.line_context_metrics = true;
    structure.features = features;
    spec.structure = structure;
    spec.files.push_back({"structure.mpk", std::string(kStructurePayloadRole)});
    const ScoreRule sentence{.column = 15, .scale = -1.0f, .offset = 0.5f};
    std::vector<ScoreRule> lines;
    for (float offset : {-2.5f, -8.5f, -14.5f, 0.5f, -20.5f}) {
        lines.push_back(ScoreRule{.column = 7, .scale = offset > 0 ? -1.0f : 1.0f, .offset = offset});
    }
    test_support::write_bundle(dir.path(), spec, sentence, lines);
    auto loaded = load_model_bundle(dir.path(), min_span_bytes, true);
    if (!loaded) throw std::runtime_error(loaded.error().message);
    return std::move(*loaded);
}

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

std::string without_tags(std::string tagged) {
    for (std::string_view name : Label::kNames) {
        for (const std::string& tag :
             {"<|" + std::string(name) + "|>", "</|" + std::string(name) + "|>"}) {
            for (size_t at = tagged.find(tag); at != std::string::npos; at = tagged.find(tag, at)) {
                tagged.erase(at, tag.size());
            }
        }
    }
    return tagged;
}

TEST(SegmentationRobustnessTest, EveryTextGivesSpansThatKeepTheirPromises) {
    std::mt19937 rng(20261214);
    for (uint64_t min_span_bytes : {1u, 3u}) {
        const BurnSentenceSegmenter segmenter = load_every_block(min_span_bytes);
        for (int round = 0; round < 300; ++round) {
            const std::string text = random_text(rng);
            SCOPED_TRACE(testing::PrintToString(text));
            const auto annotation = segmenter.annotate(text);
            ASSERT_TRUE(annotation) << annotation.error().message;
            const std::vector<Span>& spans = annotation->spans;
            const auto bytes = TextBytes::from_utf8(text).bytes();
            for (size_t i = 0; i < spans.size(); ++i) {
                const Span& s = spans[i];
                ASSERT_TRUE(span_fits_text(bytes, s)) << "span " << i;
                ASSERT_GE(s.end - s.start, min_span_bytes) << "span " << i;
                if (i > 0) {
                    const Span& p = spans[i - 1];
                    ASSERT_LE(std::tie(p.start, p.end, p.label), std::tie(s.start, s.end, s.label));
                }
                for (size_t j = 0; j < i; ++j) ASSERT_FALSE(spans_cross(spans[j], s));
            }
            ASSERT_EQ(without_tags(annotation->tagged), text);
        }
    }
}

}  // namespace
}  // namespace quillbramble
