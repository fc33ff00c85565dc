/*
 * Drives the segmenter's sentence and structure passes through bundles whose scorers are simple
 * rules over one feature column, so each expected score can be worked out by hand. load writes a
 * bundle from a Bundle description into a temporary directory and loads it. spans_of and
 * expect_spans then compare the spans found, with exact bounds and labels and scores within 1e-6.
 * The tests cover how structure lines join into runs, how labels and thresholds select spans,
 * where sentences are cut, how the two passes combine, and which failures end a call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "segmentation/bundle_loader.hpp"
#include "segmentation/segmenter.hpp"
#include "segmentation/tag_renderer.hpp"
#include "support/test_bundle.hpp"

namespace quillbramble {
namespace {

using test_support::BundleSpec;
using test_support::logit;
using test_support::ScoreRule;
using test_support::structure_of;
using test_support::StructureSpec;
using test_support::TempDir;
using test_support::write_bundle;

// With the default settings, column 15 of a sentence row and column 7 of a
// structure row hold the code of the byte at the row's position: letters
// code 1 to 26 (either case), every other byte 0 or below.
constexpr uint64_t kSentenceByteColumn = 15;
// A row scores the sigmoid of scale times the chosen column plus offset, as the expected values
// show. Under kLinesFromC, c (code 3) scores sigmoid(0.5), d scores sigmoid(1.5), and b scores
// sigmoid(-0.5) and fails. Under kZCloses, z scores sigmoid(0.5) and y sigmoid(-0.5).
constexpr uint64_t kStructureByteColumn = 7;

// Letters fail, every other character passes with sigmoid(0.5).
const ScoreRule kNonLettersClose{.column = kSentenceByteColumn, .scale = -1.0f, .offset = 0.5f};
// Only "z" and "Z" pass.
const ScoreRule kZCloses{.column = kSentenceByteColumn, .scale = 1.0f, .offset = -25.5f};
// Scale 0 makes every row score sigmoid(-4), below any 0.5 threshold, whatever the column holds.
const ScoreRule kNothingCloses{.column = 0, .scale = 0.0f, .offset = -4.0f};
// A line passes when its first character is a letter from "c" on.
const ScoreRule kLinesFromC{.column = kStructureByteColumn, .scale = 1.0f, .offset = -2.5f};

constexpr Label kParagraph{Label::Paragraph};
constexpr Label kMetadata{Label::Metadata};
constexpr Label kSection{Label::Section};
constexpr Label kDialogue{Label::Dialogue};
constexpr Label kSentence{Label::Sentence};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// Describes a bundle to write: the sentence rule, an optional structure record with one rule per
// label column, the minimum sentence span length, and whether the sentence pass runs.
struct Bundle {
    ScoreRule sentence = kNothingCloses;
    std::optional<StructureSpec> structure{};
    std::vector<ScoreRule> structure_rules{};
    uint64_t min_span_bytes = 1;
    bool include_sentences = true;
};

// The structure payload file is listed only when a structure record exists. A load failure is
// thrown with its message, which stops the test.
BurnSentenceSegmenter load(const Bundle& bundle) {
    TempDir dir;
    BundleSpec spec;
    spec.structure = bundle.structure;
    if (bundle.structure) {
        spec.files.push_back({"structure.mpk", std::string(kStructurePayloadRole)});
    }
    write_bundle(dir.path(), spec, bundle.sentence, bundle.structure_rules);
    auto loaded = load_model_bundle(dir.path(), bundle.min_span_bytes, bundle.include_sentences);
    if (!loaded) throw std::runtime_error(loaded.error().message);
    return std::move(*loaded);
}

// Paragraph runs of the lines from "c" on, no sentences.
Bundle paragraphs_only() {
    return Bundle{.structure = structure_of({kParagraph}),
                  .structure_rules = {kLinesFromC},
                  .include_sentences = false};
}

// Bounds and labels exactly; scores to float precision, NaN matching NaN.
void expect_spans(const std::vector<Span>& actual, const std::vector<Span>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("span " + std::to_string(i));
        EXPECT_EQ(actual[i].start, expected[i].start);
        EXPECT_EQ(actual[i].end, expected[i].end);
        EXPECT_EQ(actual[i].label, expected[i].label);
        // NaN never equals itself, so an expected NaN matches any NaN score.
        if (std::isnan(expected[i].score)) {
            EXPECT_TRUE(std::isnan(actual[i].score));
        } else {
            EXPECT_NEAR(actual[i].score, expected[i].score, 1e-6f);
        }
    }
}

// Records a failed call and returns no spans, so the caller still has a value to compare.
std::vector<Span> spans_of(const BurnSentenceSegmenter& segmenter, std::string_view text) {
    auto spans = segmenter.spans(text);
    EXPECT_TRUE(spans) << spans.error().message;
    return spans ? *spans : std::vector<Span>{};
}

// Passing lines join into one run when at most two bytes lie between a line's trimmed end and the
// next line's trimmed start, and the run scores the highest of its lines. For example, cat\ndog
// spans 0 to 7 with d's score. Three bytes between lines split the run, whether three LFs or an LF
// plus a two-space indent, and so does a failing line between two passing ones.
TEST(StructurePassTest, RunsJoinAcrossGapsOfAtMostTwoBytes) {
    const BurnSentenceSegmenter segmenter = load(paragraphs_only());
    const float c = sigmoid(0.5f);  // a line starting with "c"
    const float d = sigmoid(1.5f);  // ... with "d"
    struct Case {
        const char* name;
        std::string text;
        std::vector<Span> expected;
    };
    const Case cases[] = {
        {"LF", "cat\ndog", {{0, 7, d, kParagraph}}},
        {"two LF", "cat\n\ndog", {{0, 8, d, kParagraph}}},
        {"CR LF", "cat\r\ndog", {{0, 8, d, kParagraph}}},
        {"trailing space and LF", "cat \ndog", {{0, 8, d, kParagraph}}},
        {"three LF", "cat\n\n\ndog", {{0, 3, c, kParagraph}, {6, 9, d, kParagraph}}},
        {"two CR LF", "cat\r\n\r\ndog", {{0, 3, c, kParagraph}, {7, 10, d, kParagraph}}},
        {"LF and an indent", "cat\n  dog", {{0, 3, c, kParagraph}, {6, 9, d, kParagraph}}},
        {"a failing line between", "cat\nbat\ndog",
         {{0, 3, c, kParagraph}, {8, 11, d, kParagraph}}},
        {"trimmed, failing first line", "bat\n\n  cow  \n", {{7, 10, c, kParagraph}}},
        {"blank", " \n\t\r\n", {}},
        {"empty", "", {}},
    };
    for (const Case& c_ : cases) {
        SCOPED_TRACE(c_.name);
        expect_spans(spans_of(segmenter, c_.text), c_.expected);
    }
}

// A NaN line score counts as passing, and a run's maximum prefers any number over NaN. A run is
// therefore NaN only when every line in it is.
TEST(StructurePassTest, NaNLinesPassAndLoseTheMaximumToNumbers) {
    // Letter lines score exactly 1; a line starting with "-" gets 0 * inf,
    // a NaN.
    const ScoreRule rule{.column = kStructureByteColumn,
                         .scale = std::numeric_limits<float>::infinity()};
    const BurnSentenceSegmenter segmenter = load(Bundle{.structure = structure_of({kParagraph}),
                                                        .structure_rules = {rule},
                                                        .include_sentences = false});
    expect_spans(spans_of(segmenter, "-x\ncat"), {{0, 6, 1.0f, kParagraph}});
    expect_spans(spans_of(segmenter, "cat\n-x"), {{0, 6, 1.0f, kParagraph}});
    expect_spans(spans_of(segmenter, "-x\n-y"), {{0, 5, kNaN, kParagraph}});
}

// Each label column has its own rule, in label order. The expected spans put metadata before both
// section spans even though its column lies between theirs, so spans on the same bounds do not
// come out in column order.
TEST(StructurePassTest, LabelsInOrderWithThresholdsByExactName) {
    const ScoreRule seventy{.offset = logit(0.7f)};
    const ScoreRule half{};                    // exactly 0.5
    const ScoreRule below_half{.offset = -1e-3f};
    const BurnSentenceSegmenter segmenter = load(
        Bundle{.structure = structure_of({kSection, kParagraph, kMetadata, kSection, kDialogue},
                                         {{"paragraph", 0.9f}, {"METADATA", 0.99f},
                                          {"section", 0.6f}}),
               .structure_rules = {seventy, seventy, half, kLinesFromC, below_half},
               .include_sentences = false});
    // Paragraph fails its threshold; metadata has no entry of its exact name,
    // so it and dialogue use 0.5, which 0.5 passes and anything below fails;
    // both section columns pass, the earlier one first.
    expect_spans(spans_of(segmenter, "cat"), {{0, 3, 0.5f, kMetadata},
                                              {0, 3, 0.7f, kSection},
                                              {0, 3, sigmoid(0.5f), kSection}});
}

// With every non-letter closing, a sentence runs from its first non-white-space byte through its
// closing character, trimmed of white space at its end. Text after the last closer forms no
// sentence, so Hi there gives only 0 to 2, closed by the space. Spans shorter than min_span_bytes
// are dropped; with 2, the one-byte ! sentence goes.
TEST(SentencePassTest, SentenceCutting) {
    const float p = sigmoid(0.5f);
    struct Case {
        const char* name;
        std::string text;
        uint64_t min_span_bytes;
        std::vector<Span> expected;
    };
    const Case cases[] = {
        {"two sentences", "Hi. Yo.", 1, {{0, 3, p, kSentence}, {4, 7, p, kSentence}}},
        {"white-space closer trims", "Hi there", 1, {{0, 2, p, kSentence}}},
        {"leading and trailing white space", "  Hi.  ", 1, {{2, 5, p, kSentence}}},
        {"multi-byte white space", "Hi\xE3\x80\x80yo.", 1,
         {{0, 2, p, kSentence}, {5, 8, p, kSentence}}},
        {"two closers in a row", "Hi?!", 1, {{0, 3, p, kSentence}, {3, 4, p, kSentence}}},
        {"min_span_bytes 2", "Hi?!", 2, {{0, 3, p, kSentence}}},
        {"min_span_bytes 0", "?", 0, {{0, 1, p, kSentence}}},
        {"min_span_bytes beyond the text", "Hi. Yo.", 8, {}},
        {"empty", "", 1, {}},
        {"blank", " \n ", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads its own bundle because min_span_bytes is given at load.
        const BurnSentenceSegmenter segmenter =
            load(Bundle{.sentence = kNonLettersClose, .min_span_bytes = c.min_span_bytes});
        expect_spans(spans_of(segmenter, c.text), c.expected);
    }
}

// The end of the text does not close a sentence by itself.
TEST(SentencePassTest, NoPassingCharacterGivesNoSentence) {
    const BurnSentenceSegmenter segmenter = load(Bundle{.sentence = kNothingCloses});
    expect_spans(spans_of(segmenter, "Hi. Yo."), {});
}

// "caz dog\n\n\ncoz bat": two paragraphs; sentences close at "z", so the
// second sentence, "dog ... coz", crosses both paragraphs and is dropped.
TEST(SegmenterSpansTest, CrossingSentencesLoseToParagraphs) {
    const BurnSentenceSegmenter segmenter = load(Bundle{.sentence = kZCloses,
                                                        .structure = structure_of({kParagraph}),
                                                        .structure_rules = {kLinesFromC}});
    // Both paragraphs start with c, so they score sigmoid(0.5), as the z closer does. The trailing
    // bat has no z after it and forms no sentence.
    const float z = sigmoid(0.5f);
    expect_spans(spans_of(segmenter, "caz dog\n\n\ncoz bat"),
                 {{0, 3, z, kSentence}, {0, 7, z, kParagraph}, {10, 17, z, kParagraph}});
}

// annotate must give the same spans as spans, plus the tags that render_spans makes of them. The
// last check shows a sentence nested inside its paragraph's tags.
TEST(SegmenterSpansTest, AnnotateIsSpansAndTheirTags) {
    const BurnSentenceSegmenter segmenter = load(Bundle{.sentence = kNonLettersClose,
                                                        .structure = structure_of({kParagraph}),
                                                        .structure_rules = {kLinesFromC}});
    for (const std::string text : {"", "Hi. Yo.\n\n\ncat dog? eel", "dog\r\ncow!"}) {
        SCOPED_TRACE(text);
        const auto spans = segmenter.spans(text);
        const auto annotation = segmenter.annotate(text);
        ASSERT_TRUE(spans && annotation);
        EXPECT_EQ(annotation->spans, *spans);
        EXPECT_EQ(annotation->tagged, render_spans(text, *spans));
    }
    EXPECT_EQ(segmenter.annotate("cat.")->tagged,
              "<|paragraph|><|sentence|>cat.</|sentence|></|paragraph|>");
}

// A line n-gram configuration with minimum n 0 still loads. Both spans and annotate then fail with
// the feature error once the structure pass has a line candidate, even when the sentence pass
// could run.
TEST(SegmenterSpansTest, FeatureFailureEndsTheCallOnlyWhenThePassRuns) {
    BurnStructureFeatureConfig invalid_ngrams;
    invalid_ngrams.line_ngram_buckets = 4;
    invalid_ngrams.line_ngram_min_n = 0;
    StructureSpec structure = structure_of({kParagraph});
    structure.features = invalid_ngrams;
    const BurnSentenceSegmenter segmenter = load(Bundle{.sentence = kNonLettersClose,
                                                        .structure = structure,
                                                        .structure_rules = {kLinesFromC}});
    const std::string expected =
        "model feature extraction error: line-byte-ngram-hash appender got an invalid "
        "configuration";
    for (const std::string text : {"cat.", "  \n x"}) {
        SCOPED_TRACE(text);
        const auto spans = segmenter.spans(text);
        ASSERT_FALSE(spans);
        EXPECT_EQ(spans.error().message, expected);
        const auto annotation = segmenter.annotate(text);
        ASSERT_FALSE(annotation);
        EXPECT_EQ(annotation.error().message, expected);
    }
    // No line candidate: the structure kernel never runs.
    expect_spans(spans_of(segmenter, ""), {});
    expect_spans(spans_of(segmenter, " \r\n\t"), {});
}

// Narrowing a kernel's byte window after loading feeds its scorer rows of
// another width, which the scorer refuses: a scorer that fails whenever it is
// called shows which passes call theirs.
TEST(SegmenterSpansTest, ScorersRunOnlyOverRowsAndTheFirstFailureEndsTheCall) {
    const std::string sentence_error =
        "model prediction error: feature matrix has 96 columns, expected 97";
    const std::string structure_error =
        "model prediction error: feature matrix has 94 columns, expected 95";
    struct Case {
        const char* name;
        bool structure;
        bool include_sentences;
        std::string text;
        std::optional<std::string> error;
    };
    // Blank text has no line candidate, so only the sentence scorer is called. With both passes,
    // the structure error is the one reported.
    const Case cases[] = {
        {"empty: nothing to score", true, true, "", std::nullopt},
        {"blank: no line, but every character is scored", true, true, " \r\n\t", sentence_error},
        {"the structure pass fails first", true, true, "cat.", structure_error},
        {"sentences only", false, true, "cat.", sentence_error},
        {"both passes off: no scorer", false, false, "cat.", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bundle bundle{.sentence = kNonLettersClose, .include_sentences = c.include_sentences};
        if (c.structure) {
            bundle.structure = structure_of({kParagraph});
            bundle.structure_rules = {kLinesFromC};
        }
        BurnSentenceSegmenter segmenter = load(bundle);
        // Narrowing encoded_left by one removes one column from each row, so the messages read 96
        // against 97 and 94 against 95.
        segmenter.sentence_features.encoded_left -= 1;
        if (segmenter.structure) segmenter.structure->features.encoded_left -= 1;
        const auto spans = segmenter.spans(c.text);
        if (c.error) {
            ASSERT_FALSE(spans);
            EXPECT_EQ(spans.error().message, *c.error);
        } else {
            ASSERT_TRUE(spans) << spans.error().message;
            EXPECT_TRUE(spans->empty());
        }
    }
}

}  // namespace
}  // namespace quillbramble
