// LineByteNgramHashAppender fills the block "line_byte_ngram_hash": a signed,
// hashed bag of the byte n-grams of the trimmed line around a position,
// folded into `buckets` columns and scaled by 1 / sqrt(number of n-grams).
// The trained weights are bound to the hash (64-bit FNV-1a with the n-gram
// length mixed into the offset basis), the bucket and sign rules and the
// scaling.
#pragma once

#include <span>
#include <string_view>

#include "kernels/composite_kernel.hpp"

namespace quillbramble {

class LineByteNgramHashAppender final : public FloatFeatureAppender {
public:
    // Validates nothing: an invalid configuration fails every append_into.
    LineByteNgramHashAppender(uint64_t buckets_, uint64_t min_n_, uint64_t max_n_)
        : buckets(buckets_), min_n(min_n_), max_n(max_n_) {}

    FeatureBlock block() const override { return {"line_byte_ngram_hash", 0, buckets}; }
    Status<FeatureError> append_into(TextBytes text, std::span<const BytePos> positions,
                                     MatrixViewMut& out,
                                     std::vector<uint8_t>& scratch) const override;

    // The row of one line (without its terminator); needs a valid configuration.
    void write_line_row(std::string_view line, std::span<float> row) const;

    const uint64_t buckets;  // the block width
    const uint64_t min_n;    // shortest n-gram, in bytes
    const uint64_t max_n;    // longest n-gram, in bytes
};

}  // namespace quillbramble
