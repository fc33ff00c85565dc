// Loading a scorer's weight file into its in-memory record.
//
// load_weight_record reads the file named by the path with its extension
// replaced by "mpk". When reading fails and the file's metadata alone can be
// read, the error becomes a diagnostic listing where that metadata differs
// from the reader's own values. Malformed contents that leave no usable
// tensor (wrong rank, unaccepted parameter id, quantized data) fail the load
// with kind Unknown as well.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "backend/float_tensor.hpp"
#include "backend/weight_file.hpp"
#include "core/error.hpp"

namespace quillbramble {

struct RecordLoadError : MessageError {
    enum class Kind { FileNotFound, Unknown };

    Kind kind = Kind::Unknown;

    RecordLoadError(Kind k, std::string text) : MessageError(std::move(text)), kind(k) {}

    // The kind's name and the text in quoted form: Unknown("...").
    std::string display() const;
};

// The error of loading a scorer; displays as exactly its message.
struct BurnModelIoError : MessageError {
    using MessageError::MessageError;

    // "burn model recorder error: " and the display form of `error`.
    static BurnModelIoError from(const RecordLoadError& error);
};

// One dense layer's parameters: weight [d_input, d_output], bias [d_output].
struct DenseLayerTensors {
    FloatTensor weight;
    std::optional<FloatTensor> bias;  // absent: the layer adds no bias
};

// The sentence scorer's network; its ReLU holds nothing.
struct ShallowMlpRecord {
    DenseLayerTensors input;
    DenseLayerTensors output;

    static std::expected<ShallowMlpRecord, RecordLoadError> from_item(ShallowMlpRecordItem item);
};

// The structure scorer's network; its two ReLUs hold nothing.
struct MultiLabelMlpRecord {
    DenseLayerTensors input;
    DenseLayerTensors hidden2;
    DenseLayerTensors output;

    static std::expected<MultiLabelMlpRecord, RecordLoadError> from_item(
        MultiLabelMlpRecordItem item);
};

// Reads `path` with its extension replaced by "mpk". Instantiated for
// ShallowMlpRecord and MultiLabelMlpRecord.
template <class Record>
std::expected<Record, RecordLoadError> load_weight_record(std::filesystem::path path);

// `path` with the extension of its last component replaced by "mpk" (added
// when it has none); unchanged when it has no last name component.
std::filesystem::path with_mpk_extension(std::filesystem::path path);

}  // namespace quillbramble
