#include "kernels/features/line_byte_count.hpp"

#include <algorithm>

#include "kernels/composite_kernel.hpp"
#include "kernels/features/prefix_counts.hpp"

namespace quillbramble {
namespace {

// For every index i up to the length, the index of the first LF at or after
// i, or the length when none follows. One backward walk serves every
// position of the call.
std::vector<uint32_t> stretch_ends(std::span<const uint8_t> bytes) {
    std::vector<uint32_t> ends(bytes.size() + 1);
    uint32_t end = BytePos::from_usize(bytes.size()).value;
    ends[bytes.size()] = end;
    for (size_t i = bytes.size(); i-- > 0;) {
        if (bytes[i] == '\n') end = static_cast<uint32_t>(i);
        ends[i] = end;
    }
    return ends;
}

}  // namespace

FeatureBlock LineByteCountAppender::block() const { return {name_, 0, bytes_.size()}; }

Status<FeatureError> LineByteCountAppender::append_into(TextBytes text,
                                                        std::span<const BytePos> positions,
                                                        MatrixViewMut& out,
                                                        std::vector<uint8_t>&) const {
    if (!destination_matches(out, positions.size(), bytes_.size())) {
        return std::unexpected(destination_mismatch("line-byte-count"));
    }
    if (positions.empty()) return {};

    const std::span<const uint8_t> text_bytes = text.bytes();
    const std::vector<uint32_t> ends = stretch_ends(text_bytes);
    const PrefixCounts counts(text_bytes.size(), bytes_.size(),
                              [&](size_t i, size_t j) { return text_bytes[i] == bytes_[j]; });
    for (size_t r = 0; r < positions.size(); ++r) {
        const size_t begin = std::min<size_t>(positions[r].value, text_bytes.size());
        counts.write_fractions(begin, ends[begin], out.row_mut(r));
    }
    return {};
}

}  // namespace quillbramble
