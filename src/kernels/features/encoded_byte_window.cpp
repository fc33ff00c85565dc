#include "kernels/features/encoded_byte_window.hpp"

#include <algorithm>
#include <array>

#include "core/saturating.hpp"
#include "kernels/composite_kernel.hpp"

namespace quillbramble {
namespace {

// An index outside the text codes like a space.
constexpr float kOutsideText = -3.0f;

constexpr float encoded_byte(uint8_t byte) {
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

// The code of every byte value, so a row is table lookups: the sentence pass
// asks for a row at every character.
constexpr std::array<float, 256> kEncodedBytes = [] {
    std::array<float, 256> table{};
    for (size_t b = 0; b < table.size(); ++b) table[b] = encoded_byte(static_cast<uint8_t>(b));
    return table;
}();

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
        // Column c codes the byte at p + c - left; columns [inside_begin,
        // inside_end) are the ones whose byte lies inside the text.
        const uint64_t inside_begin = std::min<uint64_t>(left_ > p ? left_ - p : 0, row.size());
        const uint64_t text_end = saturating_add(bytes.size(), left_);
        const uint64_t inside_end =
            std::clamp<uint64_t>(text_end > p ? text_end - p : 0, inside_begin, row.size());
        std::fill(row.begin(), row.begin() + inside_begin, kOutsideText);
        for (uint64_t c = inside_begin; c < inside_end; ++c) {
            row[c] = kEncodedBytes[bytes[p + c - left_]];
        }
        std::fill(row.begin() + inside_end, row.end(), kOutsideText);
    }
    return {};
}

}  // namespace quillbramble
