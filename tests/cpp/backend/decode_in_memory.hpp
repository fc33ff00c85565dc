// Decoding weight-file records straight from bytes, through the same
// buffered reader a file goes through.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "backend/buffered_reader.hpp"
#include "backend/weight_file.hpp"

namespace quillbramble::test_support {

// A ByteSource over a span it does not own, so the bytes must outlive the source; it keeps only
// that view and a read offset.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> data) : data_(data) {}

    std::expected<size_t, ReadFailure> read_some(std::span<uint8_t> out) override {
        // Gives at most out.size() bytes per call and 0 once the data is used up; it never fails,
        // so only the decoders' own checks can reject input.
        const size_t n = std::min(out.size(), data_.size() - pos_);
        if (n > 0) std::memcpy(out.data(), data_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

// A fresh source and reader for each call, so every decode starts at byte 0 and no read state
// carries over.
template <class Item>
Decoded<WeightFileEnvelope<Item>> decode_envelope(std::span<const uint8_t> bytes) {
    MemorySource source(bytes);
    BufferedReader reader(source);
    return WeightFileEnvelope<Item>::decode(reader);
}

inline Decoded<WeightFileMetadata> decode_metadata_only(std::span<const uint8_t> bytes) {
    MemorySource source(bytes);
    BufferedReader reader(source);
    return MetadataOnlyRecord::decode(reader);
}

}  // namespace quillbramble::test_support
