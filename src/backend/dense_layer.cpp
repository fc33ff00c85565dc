#include "backend/dense_layer.hpp"

namespace quillbramble {

DenseTensor DenseLayer::forward(const DenseTensor& x) const {
    DenseTensor y = matmul(x, weight);
    if (bias) add_row_bias(y, *bias);
    return y;
}

}  // namespace quillbramble
