// The span label and the labelled byte span that the engine produces and the
// Python layer converts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillbramble {

// One of six label codes. The code order is also the priority between
// crossing spans: a lower code wins.
struct Label {
    enum Code : uint8_t {
        Paragraph = 0,
        Metadata = 1,
        Section = 2,
        ListItem = 3,
        Dialogue = 4,
        Sentence = 5,
    };
    static constexpr size_t kCount = 6;

    Code code = Paragraph;

    // The exact, case-sensitive names, indexed by code.
    static constexpr std::array<std::string_view, kCount> kNames = {
        "paragraph", "metadata", "section", "list_item", "dialogue", "sentence"};

    std::string_view name() const { return kNames[code]; }

    // The label whose name is exactly `name`, if any.
    static std::optional<Label> from_name(std::string_view name) {
        for (size_t i = 0; i < kCount; ++i) {
            if (kNames[i] == name) return Label{static_cast<Code>(i)};
        }
        return std::nullopt;
    }

    friend auto operator<=>(const Label&, const Label&) = default;
};

// One labelled, half-open byte span [start, end). Only meaningful beside the
// text it was made for.
struct Span {
    uint64_t start = 0;
    uint64_t end = 0;
    float score = 1.0f;
    Label label;

    friend bool operator==(const Span&, const Span&) = default;
};

}  // namespace quillbramble
