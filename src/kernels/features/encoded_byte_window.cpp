#include "kernels/features/encoded_byte_window.hpp"

#include "core/saturating.hpp"
#include "kernels/composite_kernel.hpp"

namespace quillbramble {
namespace {

// An index outside the text codes like a space.
constexpr float kOutsideText = -3.0f;

float encoded_byte(uint8_t byte) {
    if (byte >= '0' && byte <= '9') return 0.0f;
    if (byte >= 'A' && byte <= 'Z') return static_cast<float>(byte - 'A' + 1);
    if (byte >= 'a' && byte <= 'z') return static_cast<float>(byte - 'a' + 1);
    switch (byte) {
        case 0x00: case 0x09: case 0x0C: case 0x20:
            return -3.0f;
        case 0x0A: case 0x0D:
            return -2.0f;
        case '!': case '"': case '\'': case '.': case ':': case ';': case '?':
            return -1.0f;
        default:
            break;
    }
    // The rest of ASCII punctuation; everything else, 0x0B and the bytes of
    // multi-byte characters included, is -5.
    const bool punctuation = (byte >= 0x21 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x40) ||
                             (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7E);
    return punctuation ? -4.0f : -5.0f;
}

}  // namespace

uint64_t EncodedByteWindowAppender::width() const {
    return saturating_add(saturating_add(left_, right_), 1);
}

FeatureBlock EncodedByteWindowAppender::block() const {
    return {"encoded_byte_window", 0, width()};
}

Status<FeatureError> EncodedByteWindowAppender::append_into(TextBytes text,
                                                            std::span<const BytePos> positions,
                                                            MatrixViewMut& out,
                                                            std::vector<uint8_t>&) const {
    if (!destination_matches(out, positions.size(), width())) {
        return std::unexpected(destination_mismatch("encoded-byte-window"));
    }
    const std::span<const uint8_t> bytes = text.bytes();
    for (size_t r = 0; r < positions.size(); ++r) {
        const uint64_t p = positions[r].value;
        const std::span<float> row = out.row_mut(r);
        // Column c codes the byte at p + c - left; kept unsigned by testing
        // the two sides of p apart.
        for (uint64_t c = 0; c < row.size(); ++c) {
            const bool before_text = c < left_ && left_ - c > p;
            const uint64_t index = p + c - left_;
            row[c] = !before_text && index < bytes.size() ? encoded_byte(bytes[index])
                                                          : kOutsideText;
        }
    }
    return {};
}

}  // namespace quillbramble
