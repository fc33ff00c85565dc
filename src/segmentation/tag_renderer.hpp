// Writes a text with every span marked by inline tags: "<|name|>" where the
// span begins and "</|name|>" where it ends.
//
// Any span list is accepted: spans that do not fit the text are dropped,
// crossing spans are removed, and the tags are ordered so that they nest.
// Removing every tag from the output gives back the text byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "segmentation/span.hpp"

namespace quillbramble {

// One tag to be written at byte `pos`: a span's start for an opening tag, its
// end for a closing tag.
struct TagEvent {
    uint64_t pos = 0;
    uint64_t start = 0;
    uint64_t end = 0;
    Label label;
    bool is_open = false;
};

// The tagged text; never fails. Scores never reach the output.
std::string render_spans(std::string_view text, std::span<const Span> spans);

}  // namespace quillbramble
