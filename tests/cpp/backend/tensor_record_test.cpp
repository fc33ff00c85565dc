/*
 * Covers TensorRecord::convert_to_f32, which turns a record of any supported element type into F32
 * data of the same shape, and ParameterId::parse. make_tensor copies raw bytes into a fresh
 * AlignedBuffer, and le_bytes produces those bytes from typed values, so each case gives its input
 * in typed form next to its expected floats. Each conversion is called on an rvalue record. The
 * checks cover the result's dtype, shape and values, whether the buffer was reused, and its
 * 16-byte alignment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "backend/parameter_id.hpp"
#include "backend/weight_file.hpp"

namespace quillbramble {
namespace {

TensorRecord make_tensor(ElementType dtype, std::vector<uint64_t> shape, std::vector<uint8_t> bytes) {
    TensorRecord t;
    t.dtype = dtype;
    t.shape = std::move(shape);
    t.bytes = AlignedBuffer(bytes.size());
    // An empty record never passes its buffer's pointer to memcpy.
    if (!bytes.empty()) std::memcpy(t.bytes.bytes().data(), bytes.data(), bytes.size());
    return t;
}

template <class T>
std::vector<uint8_t> le_bytes(std::vector<T> values) {
    // Copies each value's in-memory bytes, in element order, as the tensor's raw data.
    std::vector<uint8_t> out(values.size() * sizeof(T));
    if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// The cases probe rounding at float's limits. 1e300 as F64 overflows to infinity. Integers above
// 2^24 round to nearest even, so 16777217 drops to 16777216 and 16777219 rises to 16777220.
// UINT64_MAX and UINT32_MAX round up to 2^64 and 2^32, and Bool bytes map to 0 and 1.
TEST(ConvertToF32Test, EveryElementType) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        ElementType dtype;
        std::vector<uint8_t> bytes;
        std::vector<float> expected;
    } cases[] = {
        {ElementType::F64, le_bytes<double>({0.1, 1e300, -2.5}), {0.1f, inf, -2.5f}},
        {ElementType::F32, le_bytes<float>({1.0f, -0.5f}), {1.0f, -0.5f}},
        {ElementType::Flex32, le_bytes<float>({3.25f}), {3.25f}},
        // 1, -2, 65504 (largest), 2^-24 (smallest subnormal), 2^-15 (subnormal), infinity
        {ElementType::F16, le_bytes<uint16_t>({0x3c00, 0xc000, 0x7bff, 0x0001, 0x0200, 0x7c00}),
         {1.0f, -2.0f, 65504.0f, std::ldexp(1.0f, -24), std::ldexp(1.0f, -15), inf}},
        {ElementType::BF16, le_bytes<uint16_t>({0x3f80, 0xc049}), {1.0f, -3.140625f}},
        // 2^24 + 1 ties to the even 2^24; 2^24 + 3 to 2^24 + 4.
        {ElementType::I64, le_bytes<int64_t>({16777217, 16777219, -7}), {16777216.0f, 16777220.0f, -7.0f}},
        {ElementType::I32, le_bytes<int32_t>({16777217, INT32_MIN}), {16777216.0f, -2147483648.0f}},
        {ElementType::I16, le_bytes<int16_t>({-32768, 7}), {-32768.0f, 7.0f}},
        {ElementType::I8, {0x80, 0x7f}, {-128.0f, 127.0f}},
        {ElementType::U64, le_bytes<uint64_t>({UINT64_MAX, 3}), {18446744073709551616.0f, 3.0f}},
        {ElementType::U32, le_bytes<uint32_t>({UINT32_MAX, 16777217}), {4294967296.0f, 16777216.0f}},
        {ElementType::U16, le_bytes<uint16_t>({65535}), {65535.0f}},
        {ElementType::U8, {255, 0}, {255.0f, 0.0f}},
        {ElementType::Bool, {0, 1, 1}, {0.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(element_type_name(c.dtype)));
        // The shape is one dimension of the expected count, so bytes and shape agree in every
        // case.
        TensorRecord t = make_tensor(c.dtype, {c.expected.size()}, c.bytes);
        const uint8_t* before = t.bytes.bytes().data();
        // Converting a moved record lets the call reuse its buffer, which the same_buffer check
        // below measures.
        auto converted = std::move(t).convert_to_f32();
        ASSERT_TRUE(converted) << converted.error().message;
        EXPECT_EQ(converted->dtype, ElementType::F32);
        EXPECT_EQ(converted->shape, std::vector<uint64_t>{c.expected.size()});
        const auto got = converted->bytes.as<float>();
        EXPECT_EQ(std::vector<float>(got.begin(), got.end()), c.expected);
        // F32 and Flex32 stay where they are; I32 and U32 are converted in place.
        const bool same_buffer = c.dtype == ElementType::F32 || c.dtype == ElementType::Flex32 ||
                                 c.dtype == ElementType::I32 || c.dtype == ElementType::U32;
        EXPECT_EQ(converted->bytes.bytes().data() == before, same_buffer);
        // Every result, whether reused or newly allocated, is 16-byte aligned.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(converted->bytes.bytes().data()) % 16, 0u);
    }
}

// NaN must survive both narrowing from F64 and widening from F16.
TEST(ConvertToF32Test, NaNStaysNaN) {
    auto converted = make_tensor(ElementType::F64, {1}, le_bytes<double>({std::nan("")})).convert_to_f32();
    ASSERT_TRUE(converted);
    EXPECT_TRUE(std::isnan(converted->bytes.as<float>()[0]));
    auto half = make_tensor(ElementType::F16, {1}, le_bytes<uint16_t>({0x7e00})).convert_to_f32();
    ASSERT_TRUE(half);
    EXPECT_TRUE(std::isnan(half->bytes.as<float>()[0]));
}

// Byte length must equal the element count times the element size exactly: 3 bytes are neither two
// F16 (4 bytes) nor two U8 (2 bytes).
TEST(ConvertToF32Test, RefusesWhatItCannotConvert) {
    struct {
        const char* name;
        TensorRecord tensor;
        std::string message;
    } cases[] = {
        {"odd byte count", make_tensor(ElementType::F16, {2}, {1, 2, 3}),
         "tensor data does not fill its shape: 3 bytes of F16 elements for shape [2]"},
        {"too many bytes", make_tensor(ElementType::U8, {2, 1}, {1, 2, 3}),
         "tensor data does not fill its shape: 3 bytes of U8 elements for shape [2, 1]"},
        {"Bool byte", make_tensor(ElementType::Bool, {1}, {0xff}),
         "Bool tensor data holds the byte 255 at index 0; only 0 and 1 are allowed"},
        {"quantized", make_tensor(ElementType::QFloat, {1}, {1}),
         "quantized tensors (element type QFloat) are not supported: their storage layout is not "
         "known to this reader"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto converted = std::move(c.tensor).convert_to_f32();
        ASSERT_FALSE(converted);
        EXPECT_EQ(converted.error().message, c.message);
    }
    // An empty shape is one element; a zero dimension none.
    EXPECT_TRUE(make_tensor(ElementType::U8, {}, {7}).convert_to_f32());
    // A zero dimension makes the element count 0, so empty data fits.
    EXPECT_TRUE(make_tensor(ElementType::F64, {0, 5}, {}).convert_to_f32());
}

// Base32hex digits are read 5 bits each, most significant first, into bytes filled from the first.
// For example, "04" gives bits 00000 00100; the first 8 make byte 1, and the 2 left over must be
// zero, which "05" breaks. Thirteen digits carry 65 bits, so the last bit must be clear.
TEST(ParameterIdTest, Base32HexAndUuidForms) {
    const struct {
        const char* text;
        bool accepted;
        std::optional<uint64_t> value = std::nullopt;  // checked when given
    } cases[] = {
        {"", true, 0},
        {"1", false},                // length 1 is no base32hex length, and no UUID
        {"04", true, 1},             // one byte and two trailing zero bits
        {"05", false},               // a trailing bit set
        {"0000000000002", true, 1ull << 56},
        {"vvvvvvvvvvvvu", true, UINT64_MAX},
        {"VVVVVVVVVVVVU", true, UINT64_MAX},
        {"vvvvvvvvvvvvv", false},    // the 65th bit set
        {"000000000000000", false},  // 15 characters: 9 bytes
        {"0000000w", false},         // not a base32hex digit
        {"67e55044-10b1-426f-9247-bb680e5fe0c8", true},
        {"{67E55044-10B1-426F-9247-BB680E5FE0C8}", true},
        {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", true},
        {"67e5504410b1426f9247bb680e5fe0c8", true},
        {"URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8", false},
        {"67e55044-10b1-426f-9247-bb680e5fe0cg", false},
        {"67e55044x10b1-426f-9247-bb680e5fe0c8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto id = ParameterId::parse(c.text);
        // Acceptance is asserted first, so a refused text never reaches id->value.
        ASSERT_EQ(id.has_value(), c.accepted);
        if (c.value) {
            EXPECT_EQ(id->value, *c.value);
        }
    }
    // The four UUID forms fold to the same identifier.
    const uint64_t plain = ParameterId::parse("67e55044-10b1-426f-9247-bb680e5fe0c8")->value;
    EXPECT_EQ(ParameterId::parse("{67E55044-10B1-426F-9247-BB680E5FE0C8}")->value, plain);
    EXPECT_EQ(ParameterId::parse("67e5504410b1426f9247bb680e5fe0c8")->value, plain);
    // Little-endian: the first byte is the lowest.
    EXPECT_EQ(ParameterId::parse("0400000000000")->value, 1u);
}

}  // namespace
}  // namespace quillbramble
