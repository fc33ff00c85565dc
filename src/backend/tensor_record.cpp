// Element types of tensor data and their conversion to 32-bit floats.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "backend/weight_file.hpp"

namespace quillbramble {
namespace {

// One row of the element table: the type's name and its width in bytes per element; QFloat has
// width 0.
struct ElementInfo {
    std::string_view name;
    size_t width;
};

// Indexed by the ElementType value, so the rows must keep the enum's order, which is also the
// order of the dtype names that read_tensor matches; element_width and element_type_name both read
// from here.
constexpr std::array<ElementInfo, 15> kElements = {{
    {"F64", 8}, {"F32", 4}, {"Flex32", 4}, {"F16", 2}, {"BF16", 2}, {"I64", 8}, {"I32", 4},
    {"I16", 2}, {"I8", 1}, {"U64", 8}, {"U32", 4}, {"U16", 2}, {"U8", 1}, {"Bool", 1},
    {"QFloat", 0},
}};

// Reads a little-endian T from bytes of any alignment: memcpy sidesteps alignment, and on a
// big-endian host the bytes are reversed before the bit cast.
template <class T>
T load_le(const uint8_t* p) {
    std::array<uint8_t, sizeof(T)> b;
    std::memcpy(b.data(), p, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(b.begin(), b.end());
    return std::bit_cast<T>(b);
}

// IEEE 754 binary16 to binary32; every binary16 value is exact in binary32.
float f16_to_f32(uint16_t h) {
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
    const uint32_t exponent = (h >> 10) & 0x1f;
    uint32_t mantissa = h & 0x3ff;
    uint32_t bits;
    if (exponent == 0x1f) {
        bits = sign | 0x7f800000u | (mantissa << 13);  // infinity or NaN, payload kept
    } else if (exponent != 0) {
        // Rebiasing the exponent from 15 to 127 adds 112, and the 10 mantissa bits move to the top
        // of float's 23; 0x3c00 (1.0) has exponent 15, which gives 127 and the bits 0x3f800000.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;  // signed zero
    } else {
        // Subnormal: normalise, moving the leading 1 into the implicit bit.
        uint32_t e = 113;
        // Each shift doubles the mantissa and lowers the exponent by one; the smallest subnormal
        // 0x0001 takes 10 shifts to reach 0x400, so e ends at 103 and the result is 2^-24.
        while ((mantissa & 0x400) == 0) {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (e << 23) | ((mantissa & 0x3ff) << 13);
    }
    return std::bit_cast<float>(bits);
}

float element_to_f32(ElementType type, const uint8_t* p) {
    switch (type) {
        case ElementType::F64: return static_cast<float>(load_le<double>(p));
        case ElementType::F16: return f16_to_f32(load_le<uint16_t>(p));
        case ElementType::BF16:
            // A BF16 is the upper half of a float32, so moving it into the top 16 bits gives its
            // exact float value.
            return std::bit_cast<float>(static_cast<uint32_t>(load_le<uint16_t>(p)) << 16);
        // Here and for I32, U64 and U32, integers with more than 24 significant bits round to the
        // nearest float.
        case ElementType::I64: return static_cast<float>(load_le<int64_t>(p));
        case ElementType::I32: return static_cast<float>(load_le<int32_t>(p));
        case ElementType::I16: return static_cast<float>(load_le<int16_t>(p));
        case ElementType::I8: return static_cast<float>(static_cast<int8_t>(*p));
        case ElementType::U64: return static_cast<float>(load_le<uint64_t>(p));
        case ElementType::U32: return static_cast<float>(load_le<uint32_t>(p));
        case ElementType::U16: return static_cast<float>(load_le<uint16_t>(p));
        case ElementType::U8:
        case ElementType::Bool: return static_cast<float>(*p);
        case ElementType::F32:
        case ElementType::Flex32: return load_le<float>(p);
        case ElementType::QFloat: break;
    }
    return 0.0f;  // QFloat never reaches here
}

}  // namespace

// The shape {2, 3} gives "[2, 3]", and an empty shape gives "[]".
std::string shape_text(std::span<const uint64_t> shape) {
    std::string out = "[";
    for (size_t i = 0; i < shape.size(); ++i) out += (i ? ", " : "") + std::to_string(shape[i]);
    return out + "]";
}

size_t element_width(ElementType type) { return kElements[static_cast<size_t>(type)].width; }

std::string_view element_type_name(ElementType type) {
    return kElements[static_cast<size_t>(type)].name;
}

// Consumes the record and returns it as F32, with bytes replaced or rewritten in place. A failure
// is returned before any data is changed.
Decoded<TensorRecord> TensorRecord::convert_to_f32() && {
    if (dtype == ElementType::QFloat) {
        return std::unexpected(DecodeError(
            "quantized tensors (element type QFloat) are not supported: their storage layout is "
            "not known to this reader"));
    }
    const size_t width = element_width(dtype);
    uint64_t count = 1;
    bool overflow = false;
    // An empty shape leaves count at 1, a scalar, and any zero dimension makes count 0, so only
    // empty data fits it. The builtin reports any product that wrapped past 64 bits.
    for (uint64_t d : shape) overflow |= __builtin_mul_overflow(count, d, &count);
    // Width is non-zero here because QFloat was refused above. Dividing first keeps count times
    // width from overflowing; shape [2, 3] of F16 needs exactly 12 bytes.
    if (overflow || count > bytes.size() / width || count * width != bytes.size()) {
        return std::unexpected(DecodeError(
            "tensor data does not fill its shape: " + std::to_string(bytes.size()) +
            " bytes of " + std::string(element_type_name(dtype)) + " elements for shape " +
            shape_text(shape)));
    }
    const std::span<const uint8_t> in = bytes.bytes();
    // Bool bytes are checked before conversion, so a byte such as 2 is refused with its index
    // instead of becoming 2.0.
    if (dtype == ElementType::Bool) {
        for (size_t i = 0; i < in.size(); ++i) {
            if (in[i] > 1) {
                return std::unexpected(DecodeError("Bool tensor data holds the byte " +
                                                   std::to_string(in[i]) + " at index " +
                                                   std::to_string(i) + "; only 0 and 1 are allowed"));
            }
        }
    }
    switch (dtype) {
        case ElementType::F32:
        case ElementType::Flex32:
            break;
        case ElementType::I32:
        case ElementType::U32:
            // Same width: each element is replaced by its float where it stands.
            for (size_t i = 0; i < in.size(); i += 4) {
                const float v = element_to_f32(dtype, in.data() + i);
                // The element at i is read before its four bytes are overwritten, and each pass
                // touches only those bytes.
                std::memcpy(bytes.bytes().data() + i, &v, 4);
            }
            break;
        default: {
            // Narrower or wider elements need a new buffer of count floats; 6 F16 elements in 12
            // bytes become 24 bytes.
            AlignedBuffer out(static_cast<size_t>(count) * sizeof(float));
            for (size_t i = 0; i < count; ++i) {
                const float v = element_to_f32(dtype, in.data() + i * width);
                std::memcpy(out.bytes().data() + i * sizeof(float), &v, sizeof(float));
            }
            bytes = std::move(out);
        }
    }
    // Every path reaching here leaves bytes holding count 4-byte floats.
    dtype = ElementType::F32;
    return std::move(*this);
}

}  // namespace quillbramble
