/*
 * Drives the MessagePack weight-file decoder through decode_envelope, for the sentence and
 * structure envelopes and a metadata-only record. Every piece of a file is an Fn that writes
 * itself to a MsgpackWriter. A test can therefore swap one piece, such as a key encoding, a dtype
 * form or a truncated tensor, and keep the rest canonical. One test checks that many encodings
 * decode to the same summary text, and another lists malformed inputs with the exact message each
 * must produce. The rest cover the nesting limit, quantization schemes, large tensors, and
 * truncated or mutated bytes.
 */
#include "backend/weight_file.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "backend/quoted_form.hpp"
#include "cpp/backend/decode_in_memory.hpp"
#include "support/weight_file_writer.hpp"

namespace quillbramble {
namespace {

using test_support::decode_envelope;
using test_support::MsgpackWriter;
using Fn = std::function<void(MsgpackWriter&)>;
using Sentence = WeightFileEnvelope<ShallowMlpRecordItem>;
using Bytes = std::vector<uint8_t>;

// ---- a small file and its pieces, each replaceable ----

Fn str(std::string_view s) { return [s](MsgpackWriter& w) { w.str(s); }; }
// Copies the bytes into the closure and writes them verbatim, for markers and payloads the writer
// has no method for.
Fn raw(std::initializer_list<uint8_t> b) {
    Bytes v(b);
    return [v](MsgpackWriter& w) { w.raw(v); };
}
// MessagePack nil, which is also the canonical value of the envelope's _b field.
const Fn kNil = [](MsgpackWriter& w) { w.nil(); };
const Fn kEmptyMap = [](MsgpackWriter& w) { w.map(0); };

// A map of the given entries; keys are written by `key` (default: str).
Fn map_of(std::vector<std::pair<std::string, Fn>> entries) {
    // Entries are written in the given order and duplicates are kept, which the duplicate-field
    // cases rely on.
    return [entries](MsgpackWriter& w) {
        w.map(entries.size());
        for (const auto& [k, v] : entries) {
            w.str(k);
            v(w);
        }
    };
}
// Writes an array header of the element count, then each element in order.
Fn array_of(std::vector<Fn> elements) {
    return [elements](MsgpackWriter& w) {
        w.array(elements.size());
        for (const auto& e : elements) e(w);
    };
}

// Lays each float's bits out least significant byte first and writes them all as one bin value,
// the raw form tensor bytes take.
Fn f32_bytes(std::vector<float> values) {
    return [values](MsgpackWriter& w) {
        Bytes b;
        for (float v : values) {
            const auto u = std::bit_cast<uint32_t>(v);
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
        }
        w.bin(b);
    };
}
// Shape as an array of unsigned integers.
Fn dims(std::vector<uint64_t> d) {
    return [d](MsgpackWriter& w) {
        w.array(d.size());
        for (uint64_t x : d) w.uint(x);
    };
}

// A tensor record map with keys bytes, shape and dtype; dtype defaults to the name F32.
Fn tensor(Fn bytes, Fn shape, Fn dtype = str("F32")) {
    return map_of({{"bytes", bytes}, {"shape", shape}, {"dtype", dtype}});
}
// Wraps a tensor with an empty id, as every parameter here has.
Fn param(Fn tensor_value) { return map_of({{"id", str("")}, {"param", tensor_value}}); }
// Two F32 values shaped [2, 1], 8 bytes in all. The dtype can be swapped to test its encodings
// while bytes and shape stay fixed.
Fn weight_2x1(Fn dtype = str("F32")) { return param(tensor(f32_bytes({1.5f, -2.0f}), dims({2, 1}), dtype)); }

const Fn kMetadata = [](MsgpackWriter& w) { test_support::write_metadata(w); };
// Input layer with a [1, 4] weight and a one-value bias. The canonical item decodes with shapes
// that do not chain, so decoding checks each tensor only against its own shape.
const Fn kInput = map_of({{"weight", param(tensor(f32_bytes({1, 2, 3, 4}), dims({1, 4})))},
                          {"bias", param(tensor(f32_bytes({0.5f}), dims({1})))}});
const Fn kOutput = map_of({{"weight", weight_2x1()}});
// The sentence item: input, an empty-map activation, and an output layer without bias.
const Fn kItem = map_of({{"input", kInput}, {"hidden_activation", kEmptyMap}, {"output", kOutput}});

// Envelope map with metadata, item and _b, in that order; _b defaults to nil.
Bytes file(Fn metadata, Fn item, Fn b = kNil) {
    MsgpackWriter w;
    map_of({{"metadata", metadata}, {"item", item}, {"_b", b}})(w);
    return w.take();
}
Bytes value(Fn v) {
    MsgpackWriter w;
    v(w);
    return w.take();
}
// The item leaves out the activation field and still decodes, so a case can vary the output weight
// alone.
Bytes with_output_weight(Fn weight_param) {
    return file(kMetadata, map_of({{"input", kInput}, {"output", map_of({{"weight", weight_param}})}}));
}
Bytes with_output_tensor(Fn tensor_value) { return with_output_weight(param(tensor_value)); }

// Everything a decoded sentence envelope holds, as one comparable text.
std::string summary(const Sentence& e) {
    std::string out = e.metadata.float_type + "|" + e.metadata.int_type + "|" + e.metadata.format +
                      "|" + e.metadata.version + "|" + e.metadata.settings;
    auto param_text = [&out](const ParamRecord& p) {
        out += " id=" + p.id + " " + std::string(element_type_name(p.param.dtype)) +
               shape_text(p.param.shape);
        // Reads the data as float. Every success case here must summarise as F32, so the F64 and
        // Flex32 inputs show that decode_envelope hands back F32 data.
        for (float v : p.param.bytes.as<float>()) out.append(" ").append(std::to_string(v));
    };
    for (const DenseLayerRecord* layer : {&e.item.input, &e.item.output}) {
        out += "\nweight";
        param_text(layer->weight);
        if (layer->bias) {
            out += "; bias";
            param_text(*layer->bias);
        }
    }
    return out;
}

// The canonical file is decoded once, and each case below must reach the same summary.
TEST(WeightFileDecodeTest, EncodingsOfTheSameRecordDecodeAlike) {
    const Bytes canonical = file(kMetadata, kItem);
    auto expected = decode_envelope<ShallowMlpRecordItem>(canonical);
    ASSERT_TRUE(expected) << expected.error().message;
    EXPECT_EQ(summary(*expected),
              "f32|i32|quillbramble-named-mpk|1|full"
              "\nweight id= F32[1, 4] 1.000000 2.000000 3.000000 4.000000; bias id= F32[1] 0.500000"
              "\nweight id= F32[2, 1] 1.500000 -2.000000");

    // Writes the three envelope fields with a caller-chosen key encoding, optionally in reverse.
    // The key callback gets both the field name and its index 0..2, so it can key by either.
    auto keyed = [](std::function<void(MsgpackWriter&, std::string_view, int)> key, bool reversed) {
        return [key, reversed](MsgpackWriter& w) {
            const std::vector<std::pair<std::string_view, Fn>> fields = {
                {"metadata", kMetadata}, {"item", kItem}, {"_b", kNil}};
            w.map(3);
            for (int k = 0; k < 3; ++k) {
                // Reversed order writes _b, item, metadata, while each field keeps its own index
                // for integer keys.
                const int i = reversed ? 2 - k : k;
                key(w, fields[i].first, i);
                fields[i].second(w);
            }
        };
    };
    auto tensor_dtype = [](Fn dtype) {
        return map_of({{"input", kInput}, {"output", map_of({{"weight", weight_2x1(dtype)}})}});
    };
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"envelope as array", value(array_of({kMetadata, kItem, kNil}))},
        {"integer keys", value(keyed([](MsgpackWriter& w, std::string_view, int i) { w.uint(i); }, false))},
        {"uint 64 keys", value(keyed([](MsgpackWriter& w, std::string_view, int i) {
                                         // 0xcf is the MessagePack uint 64 marker followed by 8
                                         // big-endian bytes, so a small index in the widest form
                                         // must still name the field.
                                         w.byte(0xcf).be(static_cast<uint64_t>(i), 8);
                                     }, false))},
        {"bin keys", value(keyed([](MsgpackWriter& w, std::string_view k, int) { w.bin(k); }, false))},
        {"str 8 keys", value(keyed([](MsgpackWriter& w, std::string_view k, int) {
                                       // 0xd9 is the str 8 marker with a one-byte length, a longer
                                       // encoding than the fixstr the writer would choose.
                                       w.byte(0xd9).be(k.size(), 1).raw(std::span(
                                           reinterpret_cast<const uint8_t*>(k.data()), k.size()));
                                   }, false))},
        {"keys in reverse order",
         value(keyed([](MsgpackWriter& w, std::string_view k, int) { w.str(k); }, true))},
        {"_b as empty fixarray", file(kMetadata, kItem, raw({0x90}))},
        {"trailing bytes", [&] {
             // Bytes after the envelope are ignored, even ones that could not start a value.
             Bytes b = canonical;
             b.insert(b.end(), {0xc1, 0xff, 0x00, 0xdb});
             return b;
         }()},
        {"unknown keys skipped", value(map_of({{"zz", map_of({{"a", array_of({kNil, str("x")})}})},
                                               {"metadata", kMetadata},
                                               {"item", kItem},
                                               {"_b", kNil}}))},
        {"integer key beyond the fields skipped", [&] {
             MsgpackWriter w;
             w.map(4).uint(3).raw({0xc7, 0x02, 0x05, 0xaa, 0xbb});  // 3 => an ext value, skipped
             w.str("metadata");
             kMetadata(w);
             w.str("item");
             kItem(w);
             w.str("_b").nil();
             return w.take();
         }()},
        {"item as array, activation of any value, no output bias as nil",
         file(kMetadata, array_of({kInput, map_of({{"k", array_of({kEmptyMap})}}),
                                   array_of({weight_2x1(), kNil})}))},
        {"structure item read as a sentence item",
         file(kMetadata, map_of({{"input", kInput}, {"activation1", kNil},
                                 {"hidden2", kOutput}, {"activation2", kNil}, {"output", kOutput}}))},
        {"output bias nil", file(kMetadata, map_of({{"input", kInput},
                                                    {"output", map_of({{"weight", weight_2x1()}, {"bias", kNil}})}}))},
        {"dtype as index", file(kMetadata, tensor_dtype([](MsgpackWriter& w) { w.uint(1); }))},
        {"dtype as uint 8 index", file(kMetadata, tensor_dtype(raw({0xcc, 0x01})))},
        {"dtype as map of name to nil", file(kMetadata, tensor_dtype(map_of({{"F32", kNil}})))},
        {"dtype as map of index to nil", file(kMetadata, tensor_dtype([](MsgpackWriter& w) { w.map(1).uint(1).nil(); }))},
        {"dtype as bin", file(kMetadata, tensor_dtype([](MsgpackWriter& w) { w.bin("F32"); }))},
        {"dtype Flex32", file(kMetadata, tensor_dtype(str("Flex32")))},
        {"dtype F64", file(kMetadata, map_of({{"input", kInput}, {"output", map_of({{"weight", param(tensor(
             [](MsgpackWriter& w) {
                 Bytes b;
                 for (double v : {1.5, -2.0}) {
                     const auto u = std::bit_cast<uint64_t>(v);
                     for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
                 }
                 w.bin(b);
             }, dims({2, 1}), str("F64")))}})}}))},
        {"bytes as array of integers, shape as bin",
         with_output_tensor(tensor([](MsgpackWriter& w) {  // 1.5f, -2.0f
             w.array(8).uint(0).uint(0).uint(0xc0).uint(0x3f).uint(0).raw({0xd0, 0x00}).uint(0).uint(0xc0);
         }, [](MsgpackWriter& w) { w.bin(Bytes{2, 1}); }))},
        {"bytes as str, not UTF-8",
         with_output_tensor(tensor(raw({0xa8, 0, 0, 0xc0, 0x3f, 0, 0, 0, 0xc0}), dims({2, 1})))},
        {"metadata texts as bin", file(map_of({{"float", [](MsgpackWriter& w) { w.bin("f32"); }},
                                               {"int", str("i32")}, {"format", str("quillbramble-named-mpk")},
                                               {"version", str("1")}, {"settings", str("full")}}), kItem)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_envelope<ShallowMlpRecordItem>(c.bytes);
        ASSERT_TRUE(decoded) << decoded.error().message;
        // Each alternative encoding must produce the same text as the canonical file.
        EXPECT_EQ(summary(*decoded), summary(*expected));
    }
}

// A quantization scheme map; level and mode are the parts the error cases replace.
Fn scheme(Fn level, Fn mode = str("Symmetric")) {
    return map_of({{"value", str("Q8S")}, {"param", str("F32")}, {"store", str("Native")},
                   {"level", level}, {"mode", mode}});
}
Fn qfloat(Fn scheme_value) { return map_of({{"QFloat", scheme_value}}); }
// Block level as a one-entry map naming the variant, holding storage and len.
Fn block(Fn storage, Fn len) { return map_of({{"Block", map_of({{"storage", storage}, {"len", len}})}}); }
// Five bytes written as bin, the length the storage field requires.
const Fn kStorage = [](MsgpackWriter& w) { w.bin(Bytes{32, 0, 0, 0, 0}); };

// The diagnostic form a failure inside a tensor record starts with.
std::string tensor_failure_prefix(std::string_view message) {
    return "DecodeError(" + quoted_form(message) + ")\n";
}

// Errors outside tensor records must match exactly. Inside one, the first line is DecodeError(...)
// holding the quoted inner message, followed by further lines. Only that prefix, the count of two
// newlines and the final newline are checked.
TEST(WeightFileDecodeTest, MalformedInputsFailWithTheirMessage) {
    const Bytes canonical = file(kMetadata, kItem);
    // Item built from the given entries alone, so missing or duplicated fields stand out.
    auto item_with = [](std::vector<std::pair<std::string, Fn>> entries) {
        return file(kMetadata, map_of(std::move(entries)));
    };
    // Metadata with a chosen float value and the other four strings fixed.
    auto metadata_with_float = [](Fn float_value) {
        return file(map_of({{"float", float_value}, {"int", str("i32")}, {"format", str("x")},
                            {"version", str("1")}, {"settings", str("s")}}), kItem);
    };
    // Output weight of two F32 values shaped [2, 1] with the given dtype, so only the dtype can
    // fail.
    auto dtype = [](Fn d) { return with_output_tensor(tensor(f32_bytes({1, 2}), dims({2, 1}), d)); };
    const struct {
        const char* name;
        Bytes bytes;
        std::string message;
        bool in_tensor = false;
    } cases[] = {
        {"empty file", {}, "IO error while reading marker: failed to fill whole buffer"},
        {"end where a key is due", {0x81}, "IO error while reading marker: failed to fill whole buffer"},
        {"end inside a length", {0xde, 0x00}, "IO error while reading data: failed to fill whole buffer"},
        {"end inside a key's bytes", {0x81, 0xa8, 'm', 'e'}, "IO error while reading data: unexpected end of file"},
        {"end inside a truncated file", Bytes(canonical.begin(), canonical.end() - 1),
         "IO error while reading marker: failed to fill whole buffer"},
        {"reserved marker", {0xc1}, "wrong msgpack marker Reserved"},
        {"reserved marker in a skipped value", value(map_of({{"zz", raw({0x91, 0xc1})}})),
         "wrong msgpack marker Reserved"},
        {"end inside an ext type byte", value(map_of({{"zz", raw({0xc7, 0x03})}})),
         "IO error while reading data: failed to fill whole buffer"},
        {"end inside ext data", value(map_of({{"zz", raw({0xd6, 0x01, 0xaa})}})),
         "IO error while reading data: unexpected end of file"},
        {"envelope nil", {0xc0}, "invalid type: unit value, expected struct WeightFileEnvelope"},
        {"envelope str", value(str("a\"\n")),
         "invalid type: string \"a\\\"\\n\", expected struct WeightFileEnvelope"},
        {"envelope float 32", value([](MsgpackWriter& w) { w.f32(0.1f); }),
         "invalid type: floating point `0.10000000149011612`, expected struct WeightFileEnvelope"},
        {"envelope float 64", value([](MsgpackWriter& w) { w.f64(2.0); }),
         "invalid type: floating point `2.0`, expected struct WeightFileEnvelope"},
        {"envelope negative", {0xfd}, "invalid type: integer `-3`, expected struct WeightFileEnvelope"},
        {"envelope int 64", {0xd3, 0x80, 0, 0, 0, 0, 0, 0, 0},
         "invalid type: integer `-9223372036854775808`, expected struct WeightFileEnvelope"},
        {"envelope uint 64", {0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
         "invalid type: integer `18446744073709551615`, expected struct WeightFileEnvelope"},
        {"envelope false", {0xc2}, "invalid type: boolean `false`, expected struct WeightFileEnvelope"},
        {"envelope ext", {0xd4, 0x01, 0x00}, "invalid type: newtype struct, expected struct WeightFileEnvelope"},
        {"envelope array of four", value(array_of({kMetadata, kItem, kNil, kNil})),
         "array had incorrect length, expected 3"},
        {"envelope array of two", value(array_of({kMetadata, kItem})),
         "invalid length 2, expected struct WeightFileEnvelope with 3 elements"},
        {"envelope empty bin", {0xc4, 0x00}, "invalid length 0, expected struct WeightFileEnvelope with 3 elements"},
        {"envelope bin", {0xc4, 0x02, 0x07, 0x01}, "invalid type: integer `7`, expected struct WeightFileMetadata"},
        {"nil key", {0x81, 0xc0, 0xc0}, "invalid type: unit value, expected field identifier"},
        {"int 8 key holding 0", {0x81, 0xd0, 0x00, 0xc0}, "invalid type: integer `0`, expected field identifier"},
        {"negative key", {0x81, 0xff, 0xc0}, "invalid type: integer `-1`, expected field identifier"},
        {"map key", {0x81, 0x80, 0xc0}, "invalid type: map, expected field identifier"},
        {"duplicate key", value(map_of({{"metadata", kMetadata}, {"metadata", kNil}})),
         "duplicate field `metadata`"},
        {"duplicate key by index", [] {
             MsgpackWriter w;
             // Keys _b by name and then 2 by index; both name the third field, so the second is a
             // duplicate.
             w.map(2).str("_b").nil().uint(2);
             return w.take();
         }(), "duplicate field `_b`"},
        {"_b missing", value(map_of({{"metadata", kMetadata}, {"item", kItem}})), "missing field `_b`"},
        {"_b as empty array 16", file(kMetadata, kItem, raw({0xdc, 0x00, 0x00})),
         "invalid type: sequence, expected unit"},
        {"_b true", file(kMetadata, kItem, raw({0xc3})), "invalid type: boolean `true`, expected unit"},
        {"empty envelope", {0x80}, "missing field `metadata`"},
        {"empty item", file(kMetadata, kEmptyMap), "missing field `input`"},
        {"item without output", item_with({{"input", kInput}}), "missing field `output`"},
        {"item array of two", file(kMetadata, array_of({kInput, kNil})),
         "invalid length 2, expected struct ShallowMlpRecordItem with 3 elements"},
        {"item array of four", file(kMetadata, array_of({kInput, kNil, kOutput, kNil})),
         "array had incorrect length, expected 3"},
        {"item nil", file(kMetadata, kNil), "invalid type: unit value, expected struct ShallowMlpRecordItem"},
        {"item duplicate activation", item_with({{"hidden_activation", kNil}, {"hidden_activation", kNil}}),
         "duplicate field `hidden_activation`"},
        {"layer key weights", item_with({{"input", map_of({{"weights", weight_2x1()}})}}),
         "missing field `weight`"},
        {"layer array without bias element", item_with({{"input", array_of({weight_2x1()})}}),
         "invalid length 1, expected struct DenseLayerRecord with 2 elements"},
        {"bias str", item_with({{"input", map_of({{"bias", str("x")}})}}),
         "invalid type: string \"x\", expected struct ParamRecord"},
        {"metadata integer", metadata_with_float([](MsgpackWriter& w) { w.uint(3); }),
         "invalid type: integer `3`, expected a string"},
        {"metadata without float", file(map_of({{"int", str("i32")}}), kItem), "missing field `float`"},
        {"metadata bin not UTF-8", metadata_with_float(raw({0xc4, 0x01, 0xff})),
         "invalid value: byte array, expected a string"},
        {"metadata str not UTF-8", metadata_with_float(raw({0xa2, 0xc3, 0x28})),
         "string found to be invalid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
        {"metadata str ending inside a character", metadata_with_float(raw({0xa3, 'a', 0xe2, 0x82})),
         "string found to be invalid utf8: incomplete utf-8 byte sequence from index 1"},
        {"id nil", with_output_weight(map_of({{"id", kNil}})), "invalid type: unit value, expected a string"},
        {"param record array of one", with_output_weight(array_of({str("")})),
         "invalid length 1, expected struct ParamRecord with 2 elements"},
        // Failures inside a tensor record.
        {"param missing", with_output_weight(map_of({{"id", str("")}})), "missing field `param`", true},
        {"dtype missing", with_output_tensor(map_of({{"bytes", f32_bytes({1})}, {"shape", dims({1})}})),
         "missing field `dtype`", true},
        {"dtype lower case", dtype(str("f32")),
         "unknown variant `f32`, expected one of `F64`, `F32`, `Flex32`, `F16`, `BF16`, `I64`, `I32`, "
         "`I16`, `I8`, `U64`, `U32`, `U16`, `U8`, `Bool`, `QFloat`", true},
        {"dtype index 15", dtype([](MsgpackWriter& w) { w.uint(15); }),
         "invalid value: integer `15`, expected variant index 0 <= i < 15", true},
        {"dtype map to 0", dtype([](MsgpackWriter& w) { w.map(1).str("F32").uint(0); }),
         "wrong msgpack marker positive fixint", true},
        {"dtype map of two", dtype([](MsgpackWriter& w) { w.map(2).str("F32").nil().str("F64").nil(); }),
         "invalid length 2, expected a map of exactly one entry", true},
        {"dtype bare QFloat", dtype(str("QFloat")), "invalid type: unit variant, expected newtype variant", true},
        {"dtype negative", dtype(raw({0xff})), "invalid type: integer `-1`, expected variant identifier", true},
        {"dtype nil", dtype(kNil), "invalid type: unit value, expected variant identifier", true},
        {"bytes element 256", with_output_tensor(tensor([](MsgpackWriter& w) { w.array(1).uint(256); }, dims({1}))),
         "invalid value: integer `256`, expected u8", true},
        {"bytes element str", with_output_tensor(tensor([](MsgpackWriter& w) { w.array(1).str("a"); }, dims({1}))),
         "wrong msgpack marker fixstr", true},
        {"bytes element nil", with_output_tensor(tensor([](MsgpackWriter& w) { w.array(1).nil(); }, dims({1}))),
         "invalid type: unit value, expected u8", true},
        {"bytes nil", with_output_tensor(tensor(kNil, dims({1}))), "invalid type: unit value, expected byte array", true},
        {"shape element negative", with_output_tensor(tensor(f32_bytes({1}), raw({0x91, 0xff}))),
         "invalid value: integer `-1`, expected usize", true},
        {"shape str", with_output_tensor(tensor(f32_bytes({1}), str("2"))),
         "invalid type: string \"2\", expected a sequence", true},
        {"end inside bytes", value(map_of({{"metadata", kMetadata}, {"item", map_of({{"input", map_of({{"weight",
             map_of({{"id", str("")}, {"param", map_of({{"bytes", raw({0xc4, 0x08, 1, 2, 3})}})}})}})}})}})),
         "IO error while reading data: unexpected end of file", true},
        {"bytes short of the shape", with_output_tensor(tensor(f32_bytes({1, 2}), dims({3}))),
         "tensor data does not fill its shape: 8 bytes of F32 elements for shape [3]", true},
        {"shape product beyond 64 bits",
         with_output_tensor(tensor(f32_bytes({}), dims({1ull << 32, 1ull << 32}))),
         "tensor data does not fill its shape: 0 bytes of F32 elements for shape [4294967296, 4294967296]", true},
        {"Bool byte 2", with_output_tensor(tensor(raw({0xc4, 0x02, 0x01, 0x02}), dims({2, 1}), str("Bool"))),
         "Bool tensor data holds the byte 2 at index 1; only 0 and 1 are allowed", true},
        {"level Block bare", dtype(qfloat(scheme(str("Block")))),
         "invalid type: unit variant, expected newtype variant", true},
        {"level unknown", dtype(qfloat(scheme(str("Row")))),
         "unknown variant `Row`, expected `Tensor` or `Block`", true},
        {"level index 2", dtype(qfloat(scheme([](MsgpackWriter& w) { w.uint(2); }))),
         "invalid value: integer `2`, expected variant index 0 <= i < 2", true},
        {"mode unknown", dtype(qfloat(scheme(str("Tensor"), str("Asym")))),
         "unknown variant `Asym`, expected `Symmetric`", true},
        {"scheme missing mode", dtype(qfloat(map_of({{"value", str("Q8S")}}))), "missing field `param`", true},
        {"storage of four", dtype(qfloat(scheme(block([](MsgpackWriter& w) { w.bin(Bytes{1, 2, 3, 4}); },
                                                      str("x"))))),
         "invalid length 4, expected an array of length 5", true},
        {"len 300", dtype(qfloat(scheme(block(kStorage, [](MsgpackWriter& w) { w.uint(300); })))),
         "invalid value: integer `300`, expected u8", true},
        {"len str", dtype(qfloat(scheme(block(kStorage, str("1"))))), "wrong msgpack marker fixstr", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_envelope<ShallowMlpRecordItem>(c.bytes);
        ASSERT_FALSE(decoded);
        const std::string& message = decoded.error().message;
        if (c.in_tensor) {
            // Compares only the leading DecodeError line; what follows it is not pinned here.
            EXPECT_EQ(message.substr(0, tensor_failure_prefix(c.message).size()),
                      tensor_failure_prefix(c.message));
            EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 2) << message;
            EXPECT_EQ(message.back(), '\n');
        } else {
            EXPECT_EQ(message, c.message);
        }
    }
}

// A sentence item has no hidden2, so the structure decoder refuses it. The structure array form
// needs five elements: input, activation1, hidden2, activation2, output.
TEST(WeightFileDecodeTest, StructureItemNeedsHidden2) {
    auto decoded = decode_envelope<MultiLabelMlpRecordItem>(file(kMetadata, kItem));
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message, "missing field `hidden2`");

    auto short_array = decode_envelope<MultiLabelMlpRecordItem>(file(kMetadata, array_of({kInput})));
    ASSERT_FALSE(short_array);
    EXPECT_EQ(short_array.error().message,
              "invalid length 1, expected struct MultiLabelMlpRecordItem with 5 elements");
}

// The first file puts a str in the block storage array and must fail. The second writes the scheme
// as an array in field order value, param, store, level, mode, and must decode.
TEST(WeightFileDecodeTest, QuantizedTensorKeepsItsScheme) {
    const Bytes bytes = with_output_tensor(tensor(
        raw({0xc4, 0x03, 1, 2, 3}), dims({2, 1}),
        qfloat(map_of({{"value", str("Q4S")}, {"param", [](MsgpackWriter& w) { w.uint(2); }},
                       {"store", map_of({{"PackedU32", kNil}})}, {"mode", str("Symmetric")},
                       {"level", block(array_of({str("x")}), kNil)}}))));
    // A str among the storage integers is refused; the same scheme with
    // proper storage decodes whole.
    ASSERT_FALSE(decode_envelope<ShallowMlpRecordItem>(bytes));
    const Bytes good = with_output_tensor(tensor(
        raw({0xc4, 0x03, 1, 2, 3}), dims({2, 1}),
        qfloat(array_of({str("Q4S"), [](MsgpackWriter& w) { w.uint(2); },
                         map_of({{"PackedU32", kNil}}),
                         block([](MsgpackWriter& w) { w.array(5).uint(8).uint(0).uint(0).uint(0).uint(255); },
                               [](MsgpackWriter& w) { w.uint(7); }),
                         str("Symmetric")}))));
    auto decoded = decode_envelope<ShallowMlpRecordItem>(good);
    ASSERT_TRUE(decoded) << decoded.error().message;
    // The three data bytes are kept as they are, with no check against the [2, 1] shape.
    const TensorRecord& t = decoded->item.output.weight.param;
    EXPECT_EQ(t.dtype, ElementType::QFloat);
    EXPECT_EQ(t.bytes.size(), 3u);
    ASSERT_TRUE(t.quantization);
    EXPECT_EQ(t.quantization->value, QuantizationValue::Q4S);
    // The param index 2 decodes to BF16.
    EXPECT_EQ(t.quantization->param, QuantizationParam::BF16);
    EXPECT_EQ(t.quantization->store, QuantizationStore::PackedU32);
    ASSERT_TRUE(t.quantization->block);
    EXPECT_EQ(t.quantization->block->storage, (std::array<uint8_t, 5>{8, 0, 0, 0, 255}));
    EXPECT_EQ(t.quantization->block->len, 7);
}

TEST(WeightFileDecodeTest, NestingBudgetCountsSkippedValues) {
    // The envelope is one level; `levels` arrays under an unknown key add theirs.
    auto nested = [](size_t levels) {
        MsgpackWriter w;
        w.map(1).str("zz");
        for (size_t i = 0; i < levels; ++i) w.array(i + 1 < levels ? 1 : 0);
        return w.take();
    };
    // 1 map plus 1022 arrays make 1023 levels, which decode fully and fail only for lack of
    // metadata; one more array crosses the limit.
    auto ok = decode_envelope<ShallowMlpRecordItem>(nested(1022));
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error().message, "missing field `metadata`");  // read to its end
    auto deep = decode_envelope<ShallowMlpRecordItem>(nested(1023));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "depth limit exceeded");
}

TEST(WeightFileDecodeTest, MetadataOnlyRecordSkipsTheRest) {
    // Only metadata is read, so an item that is a string and a _b that is a map still pass.
    auto whole = test_support::decode_metadata_only(file(kMetadata, str("not an item"), kEmptyMap));
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole->version, "1");

    MsgpackWriter w;
    // Key 1 lies beyond the record's single field and is skipped along with its nil; key 0 names
    // metadata.
    w.map(2).uint(1).nil().uint(0);
    kMetadata(w);
    EXPECT_TRUE(test_support::decode_metadata_only(w.bytes()));

    auto as_array = test_support::decode_metadata_only(value(array_of({kMetadata, kItem, kNil})));
    ASSERT_FALSE(as_array);
    // The array form must hold exactly its one field.
    EXPECT_EQ(as_array.error().message, "array had incorrect length, expected 1");
    auto empty_bin = test_support::decode_metadata_only(Bytes{0xc4, 0x00});
    ASSERT_FALSE(empty_bin);
    EXPECT_EQ(empty_bin.error().message, "invalid length 0, expected struct MetadataOnlyRecord with 1 element");
}

TEST(WeightFileDecodeTest, TensorsLongerThanTheReadBuffer) {
    std::vector<float> values(5000);
    // i*0.25 is exact in float for every i here, so the comparison below can demand equal values.
    // 5000 floats give 20000 bytes of tensor data.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) * 0.25f;
    auto decoded = decode_envelope<ShallowMlpRecordItem>(
        with_output_tensor(tensor(f32_bytes(values), dims({5000, 1}))));
    ASSERT_TRUE(decoded) << decoded.error().message;
    const auto& bytes = decoded->item.output.weight.param.bytes;
    // The assembled data stays 16-byte aligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.bytes().data()) % 16, 0u);
    const auto got = bytes.as<float>();
    EXPECT_TRUE(std::equal(got.begin(), got.end(), values.begin(), values.end()));
}

// Every prefix of a valid file, and seeded single-byte mutations of it, end
// in a value or an error; the sanitizer build catches anything else.
TEST(WeightFileDecodeTest, PrefixesAndMutationsNeverMisbehave) {
    // The output tensor carries a quantized dtype with a block scheme, so mutations also reach the
    // scheme decoder.
    const Bytes valid = with_output_tensor(tensor(
        f32_bytes({1, 2}), dims({2, 1}),
        qfloat(scheme(block(kStorage, [](MsgpackWriter& w) { w.uint(4); })))));
    ASSERT_TRUE(decode_envelope<ShallowMlpRecordItem>(valid));
    for (size_t n = 0; n < valid.size(); ++n) {
        // Every strict prefix, including the empty one, must fail.
        EXPECT_FALSE(decode_envelope<ShallowMlpRecordItem>(std::span(valid.data(), n))) << n;
    }
    // A fixed seed lets any failing mutation be replayed.
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<size_t> pos(0, valid.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 4000; ++i) {
        Bytes mutated = valid;
        mutated[pos(rng)] = static_cast<uint8_t>(byte(rng));
        // Each mutant is decoded as both item types. A structure decode that succeeds also has its
        // input weight converted, reaching convert_to_f32 with whatever dtype and bytes the
        // mutation left.
        auto decoded = decode_envelope<MultiLabelMlpRecordItem>(mutated);
        (void)decode_envelope<ShallowMlpRecordItem>(mutated);
        if (decoded) (void)std::move(decoded->item.input.weight.param).convert_to_f32();
    }
}

}  // namespace
}  // namespace quillbramble
