/*
 * Checks that render_spans wraps spans in <|name|> and </|name|> tags. It drops spans that do not
 * fit the text, renders only those that survive crossing removal, and nests the tags by extent and
 * label code. Fixed cases pin down the ordering of tags. A random test strips the tags back off
 * and checks the text, the nesting, the tag count and that input order does not matter.
 */
#include "segmentation/tag_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "segmentation/span_order.hpp"

namespace quillbramble {
namespace {

// Takes a raw label code, so cases can name any label directly.
Span span(uint64_t start, uint64_t end, Label::Code code, float score = 1.0f) {
    return Span{start, end, score, Label{code}};
}

TEST(RenderSpansTest, Cases) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Span> spans;
        std::string expected;
    };
    // Text is never escaped: "a <|b|>" passes through unchanged. On equal ends, the shorter span
    // closes first. On touching spans, the close comes before the open. Duplicate spans each get
    // their own pair of tags.
    const Case cases[] = {
        {"nested and touching",
         "Hi. Yo.",
         {span(0, 7, Label::Paragraph), span(0, 3, Label::Sentence), span(4, 7, Label::Sentence)},
         "<|paragraph|><|sentence|>Hi.</|sentence|> <|sentence|>Yo.</|sentence|></|paragraph|>"},
        {"identical extent: lower code is outer",
         "Hi.",
         {span(0, 3, Label::Sentence), span(0, 3, Label::Paragraph)},
         "<|paragraph|><|sentence|>Hi.</|sentence|></|paragraph|>"},
        {"touching spans close before they open",
         "Hi.Yo.",
         {span(3, 6, Label::Sentence), span(0, 3, Label::Sentence)},
         "<|sentence|>Hi.</|sentence|><|sentence|>Yo.</|sentence|>"},
        {"empty text", "", {span(0, 0, Label::Sentence), span(0, 1, Label::Sentence)}, ""},
        {"no spans", "a <|b|>", {}, "a <|b|>"},
        {"dropped: empty, reversed, past the end, inside a character",
         "\xC3\xA9.",
         {span(2, 2, Label::Sentence), span(3, 1, Label::Sentence), span(0, 4, Label::Sentence),
          span(1, 3, Label::Sentence), span(0, 1, Label::Paragraph),
          span(2, 3, Label::Dialogue)},
         "\xC3\xA9<|dialogue|>.</|dialogue|>"},
        {"duplicates are both rendered, scores ignored",
         "ab",
         {span(0, 2, Label::ListItem, 0.2f), span(0, 2, Label::ListItem, NAN)},
         "<|list_item|><|list_item|>ab</|list_item|></|list_item|>"},
        {"crossing: only the paragraph",
         "abcdefghij",
         {span(3, 8, Label::Sentence), span(0, 5, Label::Paragraph)},
         "<|paragraph|>abcde</|paragraph|>fghij"},
        {"same end: the shorter closes first",
         "abcd",
         {span(2, 4, Label::Section), span(0, 4, Label::Metadata)},
         "<|metadata|>ab<|section|>cd</|section|></|metadata|>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render_spans(c.text, c.spans), c.expected);
    }
}

// Splits tagged text into the untagged text and checks that the tags nest.
// The texts of the property test hold no '<', so every '<' starts a tag.
struct Untagged {
    std::string text;
    size_t tag_pairs = 0;
    bool nested = true;
};

// Scans left to right and copies every byte outside a tag. Names of open tags go on a stack, and
// each closing tag must match the innermost open name to count as a pair.
Untagged strip_tags(const std::string& tagged) {
    Untagged result;
    std::vector<std::string> open;
    size_t i = 0;
    while (i < tagged.size()) {
        if (tagged[i] != '<') {
            result.text += tagged[i++];
            continue;
        }
        // A closing tag starts "</|", so its name begins 3 bytes in; an opening tag's name begins
        // 2 bytes in.
        const bool closing = tagged.compare(i, 3, "</|") == 0;
        const size_t name_start = i + (closing ? 3 : 2);
        const size_t name_end = tagged.find("|>", name_start);
        const std::string name = tagged.substr(name_start, name_end - name_start);
        if (!closing) {
            open.push_back(name);
        } else if (open.empty() || open.back() != name) {
            result.nested = false;
        } else {
            open.pop_back();
            ++result.tag_pairs;
        }
        i = name_end + 2;
    }
    // Tags still open at the end also break the nesting.
    result.nested = result.nested && open.empty();
    return result;
}

TEST(RenderSpansTest, RandomSpansKeepTheTextAndNest) {
    // The pieces are 1 to 4 bytes long, so random offsets often land inside a character and
    // exercise the fit check.
    const std::vector<std::string> pieces = {"a", "b", " ", ".", "\n", "\xC3\xA9", "\xE2\x82\xAC",
                                             "\xF0\x9F\x98\x80"};
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int piece_count = std::uniform_int_distribution<int>(0, 20)(rng);
        for (int i = 0; i < piece_count; ++i) {
            text += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng)];
        }
        // Offsets reach 2 bytes past the end, so some spans run out of the text.
        std::uniform_int_distribution<uint64_t> offset(0, text.size() + 2);
        std::uniform_int_distribution<int> code(0, 5);
        std::vector<Span> spans;
        const int span_count = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int i = 0; i < span_count; ++i) {
            spans.push_back(span(offset(rng), offset(rng), static_cast<Label::Code>(code(rng))));
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", text «" + text + "»");

        const std::string tagged = render_spans(text, spans);
        const Untagged untagged = strip_tags(tagged);
        EXPECT_EQ(untagged.text, text);
        EXPECT_TRUE(untagged.nested) << tagged;

        std::vector<Span> fitting;
        for (const Span& s : spans) {
            if (span_fits_text(TextBytes::from_utf8(text).bytes(), s)) fitting.push_back(s);
        }
        // Each surviving span gives exactly one tag pair. This ties rendering to span_fits_text
        // followed by remove_crossing_spans.
        EXPECT_EQ(untagged.tag_pairs, remove_crossing_spans(fitting).size());

        std::vector<Span> shuffled = spans;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        // Rendering a shuffled copy must give identical output, so the result depends only on the
        // set of spans and not on their order.
        EXPECT_EQ(render_spans(text, shuffled), tagged);
    }
}

}  // namespace
}  // namespace quillbramble
