// The in-memory tensor of a loaded scorer: 32-bit floats in row-major order,
// the last dimension running fastest.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "backend/aligned_buffer.hpp"

namespace quillbramble {

struct FloatTensor {
    std::vector<uint64_t> shape;  // the first dimension first
    AlignedBuffer data;           // exactly product(shape) floats

    std::span<const float> values() const { return data.as<float>(); }
};

}  // namespace quillbramble
