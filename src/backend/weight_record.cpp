/*
 * Turns a weight file on disk into a scorer's float tensors. load_weight_record rewrites the path
 * to its .mpk form, read_file opens it and runs the envelope decoder, and from_item passes each
 * dense layer through to_layer and to_float_tensor. Those two check the parameter id, convert to
 * F32 and check the rank. A decode failure triggers a second, metadata-only read of the same file,
 * and failure_diagnostic folds any metadata mismatches into the error. Once the file has opened,
 * every failure carries kind Unknown.
 */
#include "backend/weight_record.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "backend/buffered_reader.hpp"
#include "backend/parameter_id.hpp"
#include "backend/quoted_form.hpp"

namespace quillbramble {
namespace {

using Kind = RecordLoadError::Kind;

RecordLoadError unknown(std::string text) { return RecordLoadError(Kind::Unknown, std::move(text)); }

// Opens `path` and decodes one value from it with `decode`; the file is
// closed when this returns.
template <class Decode>
auto read_file(const std::filesystem::path& path, Decode decode)
    -> std::expected<typename decltype(decode(std::declval<BufferedReader&>()))::value_type,
                     RecordLoadError> {
    // An open failure with ENOENT becomes FileNotFound, and any other error code becomes Unknown;
    // both carry the system's text for the code.
    auto source = FileSource::open(path);
    if (!source) {
        const Kind kind = source.error() == ENOENT ? Kind::FileNotFound : Kind::Unknown;
        return std::unexpected(RecordLoadError(kind, os_error_text(source.error())));
    }
    BufferedReader reader(*source);
    auto value = decode(reader);
    // The decoder's message is kept as the whole text, so the DecodeError wording reaches the
    // caller unchanged inside an Unknown error.
    if (!value) return std::unexpected(unknown(std::move(value.error().message)));
    return std::move(*value);
}

// The error that replaces `first` when the file's metadata alone can be
// read: where that metadata differs from the reader's, then `first`.
RecordLoadError failure_diagnostic(const std::filesystem::path& path, RecordLoadError first) {
    // The file is opened and read again from its start. If even the metadata cannot be read, as
    // when the file cannot be opened, the original error is returned untouched and keeps its kind.
    auto metadata = read_file(path, MetadataOnlyRecord::decode);
    if (!metadata) return first;
    std::string text = "Unable to load record.";
    // Adds one line for each field that differs, giving actual and expected values in quoted form.
    // Equal fields add nothing, so matching metadata yields only the header and the Error line.
    auto compare = [&text](std::string_view what, const std::string& actual,
                           std::string_view expected) {
        if (actual == expected) return;
        text += "\nMetadata has a different " + std::string(what) + ": Actual " +
                quoted_form(actual) + ", Expected " + quoted_form(expected);
    };
    compare("float type", metadata->float_type, kReaderFloatType);
    compare("int type", metadata->int_type, kReaderIntType);
    compare("format", metadata->format, kReaderFormat);
    compare("format version", metadata->version, kReaderVersion);
    // The first error is nested in its display form, as the kind name followed by its quoted
    // message in parentheses.
    text += "\nError: " + first.display();
    return unknown(std::move(text));
}

// One parameter as a float tensor of `rank` dimensions.
std::expected<FloatTensor, RecordLoadError> to_float_tensor(ParamRecord param,
                                                            std::string_view layer,
                                                            std::string_view role, size_t rank) {
    const std::string where =
        "cannot load the " + std::string(role) + " of layer `" + std::string(layer) + "`: ";
    // The checks run in a fixed order: an id that ParameterId rejects fails before the tensor
    // bytes are touched, and conversion failures come before the rank check. Every message starts
    // with `where`, e.g. "cannot load the bias of layer `output`: ".
    if (!ParameterId::parse(param.id)) {
        return std::unexpected(unknown(where + "invalid parameter id " + quoted_form(param.id) +
                                       " (neither unpadded base32hex of at most 8 bytes nor a "
                                       "UUID)"));
    }
    auto converted = std::move(param.param).convert_to_f32();
    if (!converted) return std::unexpected(unknown(where + converted.error().message));
    // Rank is checked on the converted shape; a weight of shape [3] in a rank-2 slot reports
    // "expected 2 dimensions, found shape [3]".
    if (converted->shape.size() != rank) {
        return std::unexpected(unknown(where + "expected " + std::to_string(rank) +
                                       (rank == 1 ? " dimension" : " dimensions") +
                                       ", found shape " + shape_text(converted->shape)));
    }
    return FloatTensor{std::move(converted->shape), std::move(converted->bytes)};
}

std::expected<DenseLayerTensors, RecordLoadError> to_layer(DenseLayerRecord record,
                                                           std::string_view layer) {
    // A weight must have two dimensions and a bias, when present, one. A weight error returns
    // before the bias is looked at.
    auto weight = to_float_tensor(std::move(record.weight), layer, "weight", 2);
    if (!weight) return std::unexpected(std::move(weight.error()));
    DenseLayerTensors out{std::move(*weight), std::nullopt};
    if (record.bias) {
        auto bias = to_float_tensor(std::move(*record.bias), layer, "bias", 1);
        if (!bias) return std::unexpected(std::move(bias.error()));
        out.bias = std::move(*bias);
    }
    return out;
}

// Maps each record type to the decoded item that load_weight_record asks WeightFileEnvelope to
// read.
template <class Record>
struct ItemOf;
template <>
struct ItemOf<ShallowMlpRecord> {
    using type = ShallowMlpRecordItem;
};
template <>
struct ItemOf<MultiLabelMlpRecord> {
    using type = MultiLabelMlpRecordItem;
};

}  // namespace

std::string RecordLoadError::display() const {
    return (kind == Kind::FileNotFound ? "FileNotFound(" : "Unknown(") + quoted_form(message) +
           ")";
}

BurnModelIoError BurnModelIoError::from(const RecordLoadError& error) {
    return BurnModelIoError("burn model recorder error: " + error.display());
}

// Layers are converted in order, input then output, and the first failing layer's error is
// returned.
std::expected<ShallowMlpRecord, RecordLoadError> ShallowMlpRecord::from_item(
    ShallowMlpRecordItem item) {
    auto input = to_layer(std::move(item.input), "input");
    if (!input) return std::unexpected(std::move(input.error()));
    auto output = to_layer(std::move(item.output), "output");
    if (!output) return std::unexpected(std::move(output.error()));
    return ShallowMlpRecord{std::move(*input), std::move(*output)};
}

// Layers are converted in order, input, hidden2, then output; the first failure stops the
// conversion and is returned.
std::expected<MultiLabelMlpRecord, RecordLoadError> MultiLabelMlpRecord::from_item(
    MultiLabelMlpRecordItem item) {
    auto input = to_layer(std::move(item.input), "input");
    if (!input) return std::unexpected(std::move(input.error()));
    auto hidden2 = to_layer(std::move(item.hidden2), "hidden2");
    if (!hidden2) return std::unexpected(std::move(hidden2.error()));
    auto output = to_layer(std::move(item.output), "output");
    if (!output) return std::unexpected(std::move(output.error()));
    return MultiLabelMlpRecord{std::move(*input), std::move(*hidden2), std::move(*output)};
}

std::filesystem::path with_mpk_extension(std::filesystem::path path) {
    const std::string& s = path.native();
    // Trailing separators and "." components are not names: "dir/name/." names "name".
    size_t end = s.size();
    for (;;) {
        if (end > 1 && s[end - 1] == '/') {
            --end;
        } else if (end > 2 && s[end - 1] == '.' && s[end - 2] == '/') {
            end -= 2;
        } else {
            break;
        }
    }
    const size_t slash = end == 0 ? std::string::npos : s.rfind('/', end - 1);
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view name(s.data() + name_start, end - std::min(end, name_start));
    // A path with no usable name is returned as given: "/" has an empty name, and "a/.." names
    // "..".
    if (name.empty() || name == "." || name == "..") return path;
    const size_t dot = name.rfind('.');
    // The stem ends at the name's last dot unless that dot starts the name: "model.bin" gives
    // "model.mpk", "name." gives "name.mpk", ".hidden" gives ".hidden.mpk". Stripped trailing
    // parts are dropped, so "a/b.txt/" gives "a/b.mpk".
    const size_t stem_end = dot == std::string_view::npos || dot == 0 ? end : name_start + dot;
    return s.substr(0, stem_end) + ".mpk";
}

template <class Record>
std::expected<Record, RecordLoadError> load_weight_record(std::filesystem::path path) {
    using Item = typename ItemOf<Record>::type;
    // The rewritten path serves both the full read and the metadata-only read in
    // failure_diagnostic.
    path = with_mpk_extension(std::move(path));
    auto envelope = read_file(path, WeightFileEnvelope<Item>::decode);
    // Only open and decode failures get the metadata diagnostic; errors from from_item are
    // returned as they are.
    if (!envelope) return std::unexpected(failure_diagnostic(path, std::move(envelope.error())));
    return Record::from_item(std::move(envelope->item));
}

// These two explicit instantiations are the only record types this file's template body is
// compiled for.
template std::expected<ShallowMlpRecord, RecordLoadError> load_weight_record(std::filesystem::path);
template std::expected<MultiLabelMlpRecord, RecordLoadError> load_weight_record(
    std::filesystem::path);

}  // namespace quillbramble
