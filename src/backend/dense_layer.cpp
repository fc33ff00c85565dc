/*
 * Fills a dense layer from a decoded weight record and runs it forward: a matrix product with the
 * weight, then the bias added to every row. forward_relu folds the ReLU into that same pass over
 * the values.
 */
#include "backend/dense_layer.hpp"

namespace quillbramble {

void DenseLayer::apply_layer_record(const DenseLayerTensors& record) {
    // The record reader refuses tensors of another rank.
    if (record.weight.shape.size() != 2 || (record.bias && record.bias->shape.size() != 1)) {
        broken_invariant("a layer record holds a 2-D weight and a 1-D bias");
    }
    // from_values copies the values, so the layer keeps nothing that points into the record.
    weight = DenseTensor::from_values(record.weight.shape[0], record.weight.shape[1],
                                      record.weight.values());
    if (record.bias) {
        const std::span<const float> values = record.bias->values();
        bias.emplace(values.begin(), values.end());
    } else {
        // Drops any bias left by an earlier record, so the layer matches this record exactly.
        bias.reset();
    }
}

DenseTensor DenseLayer::forward(const DenseTensor& x) const {
    DenseTensor y = matmul(x, weight);
    if (bias) add_row_bias(y, *bias);
    return y;
}

DenseTensor DenseLayer::forward_relu(const DenseTensor& x) const {
    DenseTensor y = matmul(x, weight);
    if (bias) {
        add_row_bias_relu(y, *bias);
    } else {
        // Without a bias, the ReLU still needs its own pass over the product.
        relu_in_place(y);
    }
    return y;
}

}  // namespace quillbramble
