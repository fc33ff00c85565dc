// One fully connected layer of a scorer.
#pragma once

#include <optional>
#include <vector>

#include "backend/dense_tensor.hpp"
#include "backend/weight_record.hpp"

namespace quillbramble {

// y = x · weight (+ bias on every row). Holds the parameters read from a
// weight file; read-only once its scorer is loaded.
struct DenseLayer {
    DenseTensor weight;                      // [d_input, d_output]; row i: input column i
    std::optional<std::vector<float>> bias;  // [d_output]; absent when the file has none

    // Takes the record's weight and bias with the shapes the file gives them;
    // a record without bias leaves the layer without one.
    void apply_layer_record(const DenseLayerTensors& record);

    DenseTensor forward(const DenseTensor& x) const;
    // ReLU(forward(x)), with bias and ReLU in one pass after the product.
    DenseTensor forward_relu(const DenseTensor& x) const;
};

}  // namespace quillbramble
