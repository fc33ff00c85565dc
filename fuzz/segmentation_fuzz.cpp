// The whole segmentation on arbitrary text: a bundle with every block,
// loaded once, annotates each input that is valid UTF-8; its spans keep their
// promises and its tagged text is the input with tags added. The renderer
// also takes spans read from the input bytes, which need not fit the text,
// against the input as it is (any bytes).
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "fuzz_check.hpp"
#include "segmentation/tag_renderer.hpp"
#include "support/span_promises.hpp"
#include "support/test_bundle.hpp"

namespace quillbramble {
namespace {

constexpr uint64_t kMinSpanBytes = 1;

// Removing the tags gives back the text; unless the text holds a '|', which
// could make a tag of the text's own bytes.
void check_tags_added_only(std::string_view text, const std::string& tagged) {
    if (text.find('|') != std::string_view::npos) return;
    fuzz::require(test_support::without_tags(tagged) == text, "tags removed differ from the text");
}

// Five bytes a span: start and end as little-endian 16-bit values reduced to
// 0..size+1, so that some end past the text, and a label code.
std::vector<Span> spans_from_bytes(std::string_view text) {
    const auto bytes = byte_view(text);
    std::vector<Span> spans;
    for (size_t i = 0; i + 5 <= bytes.size(); i += 5) {
        const auto position = [&](size_t at) -> uint64_t {
            return (bytes[at] | (uint64_t{bytes[at + 1]} << 8)) % (bytes.size() + 2);
        };
        spans.push_back(Span{.start = position(i),
                             .end = position(i + 2),
                             .score = 1.0f,
                             .label = Label{static_cast<Label::Code>(bytes[i + 4] % Label::kCount)}});
    }
    return spans;
}

}  // namespace
}  // namespace quillbramble

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillbramble;
    static const BurnSentenceSegmenter segmenter =
        test_support::load_every_block_bundle(kMinSpanBytes);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (is_valid_utf8(byte_view(text))) {
        const auto annotation = segmenter.annotate(text);
        fuzz::require(annotation.has_value(), "annotate failed on valid UTF-8");
        if (const auto broken = test_support::broken_span_promise(text, annotation->spans,
                                                                  kMinSpanBytes)) {
            fuzz::broken(*broken);
        }
        check_tags_added_only(text, annotation->tagged);
    }
    check_tags_added_only(text, render_spans(text, spans_from_bytes(text)));
    return 0;
}
