/*
 * Fills two columns per configured byte class with the share of class bytes in a left and a right
 * window around each position. append_into checks the destination shape, builds a byte-by-class
 * membership table, builds prefix counts over the text from it, and lets those counts write each
 * row.
 */
#include "kernels/features/directional_byte_class_count.hpp"

#include "kernels/composite_kernel.hpp"
#include "kernels/features/prefix_counts.hpp"

namespace quillbramble {

DirectionalByteClassCountAppender::DirectionalByteClassCountAppender(
    std::string_view name, uint64_t left, uint64_t right, std::vector<ByteClass> classes)
    : classes_(std::move(classes)), name_(name), left_(left), right_(right),
      flags_(byte_flag_table()) {}

FeatureBlock DirectionalByteClassCountAppender::block() const {
    return {name_, 0, 2 * classes_.size()};
}

Status<FeatureError> DirectionalByteClassCountAppender::append_into(
    TextBytes text, std::span<const BytePos> positions, MatrixViewMut& out,
    std::vector<uint8_t>&) const {
    if (!destination_matches(out, positions.size(), 2 * classes_.size())) {
        return std::unexpected(destination_mismatch("directional-byte-class-count"));
    }
    if (positions.empty()) return {};

    // Class membership of every byte value, read from the flag table once.
    const size_t k = classes_.size();
    // Row b of k entries records which classes byte value b is in, so 256 × k byte_in_class calls
    // replace one call per text byte and class.
    std::vector<uint8_t> member(256 * k);
    for (size_t b = 0; b < 256; ++b) {
        for (size_t j = 0; j < k; ++j) {
            member[b * k + j] = byte_in_class(classes_[j], flags_, static_cast<uint8_t>(b));
        }
    }
    const std::span<const uint8_t> bytes = text.bytes();
    const PrefixCounts counts(bytes.size(), k,
                              [&](size_t i, size_t j) { return member[bytes[i] * k + j] != 0; });
    for (size_t r = 0; r < positions.size(); ++r) {
        // The center is the position's byte index. With left 2 and right 1 at position 5, the row
        // holds shares over bytes [3, 5) and then [6, 7), so the byte at 5 counts in neither.
        counts.write_directional_fractions(positions[r].value, left_, right_, out.row_mut(r));
    }
    return {};
}

}  // namespace quillbramble
