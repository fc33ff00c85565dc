#include "kernels/features/ascii_class.hpp"

#include "kernels/composite_kernel.hpp"

namespace quillbramble {
namespace {

constexpr uint64_t kWidth = 6;

// Columns 0-2 describe the byte before, 3-5 the byte after.
void write_flags(uint8_t flags, std::span<float> out) {
    out[0] = (flags & kFlagWhitespace) != 0 ? 1.0f : 0.0f;
    out[1] = (flags & kFlagUpper) != 0 ? 1.0f : 0.0f;
    out[2] = (flags & kFlagLower) != 0 ? 1.0f : 0.0f;
}

}  // namespace

AsciiClassAppender::AsciiClassAppender() : flags_(byte_flag_table()) {}

FeatureBlock AsciiClassAppender::block() const { return {"ascii_classes", 0, kWidth}; }

Status<FeatureError> AsciiClassAppender::append_into(TextBytes text,
                                                     std::span<const BytePos> positions,
                                                     MatrixViewMut& out,
                                                     std::vector<uint8_t>&) const {
    if (!destination_matches(out, positions.size(), kWidth)) {
        return std::unexpected(destination_mismatch("ascii-class"));
    }
    const std::span<const uint8_t> bytes = text.bytes();
    // A missing neighbour reads as 0x00, which has no flags.
    auto byte_at = [&](uint64_t i) -> uint8_t { return i < bytes.size() ? bytes[i] : 0; };
    for (size_t r = 0; r < positions.size(); ++r) {
        const uint64_t p = positions[r].value;
        const std::span<float> row = out.row_mut(r);
        write_flags(flags_[p > 0 ? byte_at(p - 1) : 0], row.first(3));
        // The byte after the byte at p, not the byte at p itself.
        write_flags(flags_[byte_at(p + 1)], row.subspan(3));
    }
    return {};
}

}  // namespace quillbramble
