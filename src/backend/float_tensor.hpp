// The in-memory tensor of a loaded scorer: 32-bit floats in row-major order,
// the last dimension running fastest.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "backend/aligned_buffer.hpp"

namespace quillbramble {

struct FloatTensor {
    std::vector<uint64_t> shape;  // the first dimension first
    AlignedBuffer data;           // exactly product(shape) floats

    // A tensor holding a copy of `values`, which must fill `shape` exactly.
    static FloatTensor from_values(std::vector<uint64_t> shape, std::span<const float> values) {
        FloatTensor t{std::move(shape), AlignedBuffer(values.size_bytes())};
        if (!values.empty()) std::memcpy(t.data.bytes().data(), values.data(), values.size_bytes());
        return t;
    }

    std::span<const float> values() const { return data.as<float>(); }
};

}  // namespace quillbramble
