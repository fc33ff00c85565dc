// The weight-file reader on arbitrary bytes: the input becomes a file, which
// loads as both scorers' records. A load either fails with a message or gives
// tensors of their rank holding exactly as many floats as their shape says.
#include <functional>
#include <numeric>

#include "backend/weight_record.hpp"
#include "fuzz_check.hpp"
#include "support/temp_dir.hpp"
#include "support/weight_file_writer.hpp"

namespace quillbramble {
namespace {

void check_tensor(const FloatTensor& tensor, size_t rank) {
    fuzz::require(tensor.shape.size() == rank, "tensor of the wrong rank");
    const uint64_t elements =
        std::accumulate(tensor.shape.begin(), tensor.shape.end(), uint64_t{1}, std::multiplies{});
    fuzz::require(tensor.values().size() == elements, "tensor data does not fill its shape");
}

void check_layer(const DenseLayerTensors& layer) {
    check_tensor(layer.weight, 2);
    if (layer.bias) check_tensor(*layer.bias, 1);
}

void check(const ShallowMlpRecord& record) {
    check_layer(record.input);
    check_layer(record.output);
}

void check(const MultiLabelMlpRecord& record) {
    check_layer(record.input);
    check_layer(record.hidden2);
    check_layer(record.output);
}

template <class Record>
void load_and_check(const std::filesystem::path& path) {
    const auto record = load_weight_record<Record>(path);
    if (record) {
        check(*record);
    } else {
        fuzz::require(!BurnModelIoError::from(record.error()).message.empty(), "empty message");
    }
}

}  // namespace
}  // namespace quillbramble

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillbramble;
    static const test_support::TempDir dir;
    const std::filesystem::path path = dir.path() / "input.mpk";
    test_support::write_bytes_file(path, std::span(data, size));
    load_and_check<ShallowMlpRecord>(path);
    load_and_check<MultiLabelMlpRecord>(path);
    return 0;
}
