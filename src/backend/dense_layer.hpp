// One fully connected layer of a scorer.
#pragma once

#include <optional>
#include <vector>

#include "backend/dense_tensor.hpp"

namespace quillbramble {

// y = x · weight (+ bias on every row). Holds the parameters read from a
// weight file; read-only once its scorer is loaded.
struct DenseLayer {
    DenseTensor weight;                      // [d_input, d_output]; row i: input column i
    std::optional<std::vector<float>> bias;  // [d_output]; absent when the file has none

    DenseTensor forward(const DenseTensor& x) const;
};

}  // namespace quillbramble
