// The records of a weight file as the decoder reads them, and their decoding.
//
// A weight file is one MessagePack value: a WeightFileEnvelope holding the
// writer's metadata, the scorer's model item and a closing nil entry. Every
// record is accepted as a map keyed by field name, field index or name bytes
// (the canonical form), as an array of its fields in order, and - always
// failing - as a bin read as an array of bytes. Decoding reads exactly one
// value from a buffered stream; bytes after it are never read. Each failure
// carries the one message that names what was found and what was expected.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/aligned_buffer.hpp"
#include "core/error.hpp"

namespace quillbramble {

class BufferedReader;

// The reader's own metadata values, shown as Expected when a load fails.
inline constexpr std::string_view kReaderFloatType = "f32";
inline constexpr std::string_view kReaderIntType = "i32";
inline constexpr std::string_view kReaderFormat = "quillbramble-named-mpk";
inline constexpr std::string_view kReaderVersion = "1";

// A decoding failure; displays as exactly its message.
struct DecodeError : MessageError {
    using MessageError::MessageError;
};

template <class T>
using Decoded = std::expected<T, DecodeError>;

struct WeightFileMetadata {
    std::string float_type;  // "float"
    std::string int_type;    // "int"
    std::string format;
    std::string version;
    std::string settings;
};

// The element types of tensor data, by index in the file.
enum class ElementType : uint8_t {
    F64, F32, Flex32, F16, BF16, I64, I32, I16, I8, U64, U32, U16, U8, Bool, QFloat,
};

// Width in bytes of one element; 0 for QFloat, whose layout its scheme sets.
size_t element_width(ElementType type);
std::string_view element_type_name(ElementType type);
// "[2, 3]".
std::string shape_text(std::span<const uint64_t> shape);

enum class QuantizationValue : uint8_t { Q8F, E5M2, E4M3, Q4F, E2M1, Q2F, Q8S, Q4S, Q2S };
enum class QuantizationParam : uint8_t { F32, F16, BF16, UE8M0, UE4M3 };
enum class QuantizationStore : uint8_t { Native, PackedNative, PackedU32 };
enum class QuantizationMode : uint8_t { Symmetric };

struct QuantizationBlockSize {
    std::array<uint8_t, 5> storage{};
    uint8_t len = 0;
};

struct QuantizationScheme {
    QuantizationValue value{};
    QuantizationParam param{};
    QuantizationStore store{};
    std::optional<QuantizationBlockSize> block;  // level "Block"; absent for "Tensor"
    QuantizationMode mode{};
};

struct TensorRecord {
    AlignedBuffer bytes;          // elements little-endian, row-major
    std::vector<uint64_t> shape;  // the first dimension first
    ElementType dtype = ElementType::F32;
    std::optional<QuantizationScheme> quantization;  // set when dtype is QFloat

    // The tensor with element type F32 and the same shape. F32 and Flex32
    // data stay where they are, I32 and U32 are converted in place, every
    // other type into a new buffer. Fails when the bytes do not fill the
    // shape exactly, when Bool data holds a byte other than 0 and 1, and for
    // QFloat, whose storage layout this reader does not compute with.
    Decoded<TensorRecord> convert_to_f32() &&;
};

struct ParamRecord {
    std::string id;
    TensorRecord param;
};

struct DenseLayerRecord {
    ParamRecord weight;
    std::optional<ParamRecord> bias;
};

// The sentence scorer's item; the activation entry carries no data.
struct ShallowMlpRecordItem {
    DenseLayerRecord input;
    DenseLayerRecord output;
};

// The structure scorer's item; the activation entries carry no data.
struct MultiLabelMlpRecordItem {
    DenseLayerRecord input;
    DenseLayerRecord hidden2;
    DenseLayerRecord output;
};

template <class Item>
struct WeightFileEnvelope {
    WeightFileMetadata metadata;
    Item item;

    // Reads one value from `stream`; every tensor not quantized comes back
    // converted to F32.
    static Decoded<WeightFileEnvelope> decode(BufferedReader& stream);
};

// Reads only the envelope's metadata; its other entries are skipped unread.
struct MetadataOnlyRecord {
    static Decoded<WeightFileMetadata> decode(BufferedReader& stream);
};

}  // namespace quillbramble
