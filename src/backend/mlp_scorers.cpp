// Loading the scorers from their weight files.
//
// The layers take the shapes the file gives them. Before a scorer is handed
// out, its layers are checked against what the forward pass needs, so that a
// mismatched file fails here with a message naming the layer, instead of
// breaking a matrix product or writing scores of the wrong layout later.
#include <string>
#include <string_view>

#include "backend/mlp_scorers.hpp"

namespace quillbramble {
namespace {

struct NamedLayer {
    std::string_view name;
    const DenseLayer& layer;
};

// "{scorer} layer `{name}` {part} has {actual} {unit}, expected {expected}"
std::unexpected<BurnModelIoError> shape_error(std::string_view scorer, std::string_view name,
                                              std::string_view part, uint64_t actual,
                                              std::string_view unit, std::string_view expected) {
    std::string message(scorer);
    message.append(" layer `").append(name).append("` ").append(part).append(" has ");
    message.append(std::to_string(actual)).append(" ").append(unit);
    message.append(", expected ").append(expected);
    return std::unexpected(BurnModelIoError(std::move(message)));
}

// The layers, in forward order, must read rows of input_dim values and give
// output_width scores per row.
Status<BurnModelIoError> check_layer_chain(std::string_view scorer,
                                           std::initializer_list<NamedLayer> layers,
                                           uint64_t input_dim, uint64_t output_width) {
    uint64_t width = input_dim;
    std::string expected_rows = "input_dim " + std::to_string(input_dim);
    std::string_view last_name;
    for (const auto& [name, layer] : layers) {
        const uint64_t cols = layer.weight.cols();
        if (layer.weight.rows() != width) {
            return shape_error(scorer, name, "weight", layer.weight.rows(), "rows", expected_rows);
        }
        if (layer.bias && layer.bias->size() != cols) {
            return shape_error(scorer, name, "bias", layer.bias->size(), "values",
                               "the " + std::to_string(cols) + " columns of its weight");
        }
        width = cols;
        expected_rows = "the " + std::to_string(cols) + " columns of layer `" + std::string(name) + "`";
        last_name = name;
    }
    if (width != output_width) {
        return shape_error(scorer, last_name, "weight", width, "columns",
                           std::to_string(output_width));
    }
    return {};
}

}  // namespace

std::expected<BurnShallowMlpModel, BurnModelIoError> BurnShallowMlpModel::load_named_mpk(
    uint64_t input_dim, uint64_t hidden_dim, std::filesystem::path path) {
    if (input_dim == 0 || hidden_dim == 0) {
        return std::unexpected(
            BurnModelIoError("burn shallow MLP load requires positive input_dim and hidden_dim"));
    }
    auto record = load_weight_record<ShallowMlpRecord>(std::move(path));
    if (!record) return std::unexpected(BurnModelIoError::from(record.error()));
    // The layers start empty: every value comes from the record.
    ShallowMlp model;
    model.input.apply_layer_record(record->input);
    model.output.apply_layer_record(record->output);
    if (auto fits = check_layer_chain("burn shallow MLP",
                                      {{"input", model.input}, {"output", model.output}},
                                      input_dim, 1);
        !fits) {
        return std::unexpected(std::move(fits.error()));
    }
    return BurnShallowMlpModel(std::move(model));
}

std::expected<BurnMultiLabelMlpModel, BurnModelIoError> BurnMultiLabelMlpModel::load_named_mpk(
    uint64_t input_dim, uint64_t hidden_dim1, uint64_t hidden_dim2, uint64_t output_dim,
    std::filesystem::path path) {
    if (input_dim == 0 || hidden_dim1 == 0 || hidden_dim2 == 0 || output_dim == 0) {
        return std::unexpected(
            BurnModelIoError("burn multi-label MLP load requires positive dimensions"));
    }
    auto record = load_weight_record<MultiLabelMlpRecord>(std::move(path));
    if (!record) return std::unexpected(BurnModelIoError::from(record.error()));
    MultiLabelMlp model;
    model.input.apply_layer_record(record->input);
    model.hidden2.apply_layer_record(record->hidden2);
    model.output.apply_layer_record(record->output);
    if (auto fits = check_layer_chain(
            "burn multi-label MLP",
            {{"input", model.input}, {"hidden2", model.hidden2}, {"output", model.output}},
            input_dim, output_dim);
        !fits) {
        return std::unexpected(std::move(fits.error()));
    }
    return BurnMultiLabelMlpModel(std::move(model), output_dim);
}

}  // namespace quillbramble
