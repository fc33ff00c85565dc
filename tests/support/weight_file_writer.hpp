// Writes weight files for tests: a small MessagePack encoder and builders of
// sentence-scorer and structure-scorer files from float matrices.
//
//   DenseLayerWeights input{.d_input = 3, .d_output = 2, .weight = {...}, .bias = {{...}}};
//   write_sentence_scorer_file(dir / "sentence.mpk", input, output);
#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "backend/weight_file.hpp"

namespace quillbramble::test_support {

// Appends MessagePack values, each in its smallest encoding, to a byte vector.
class MsgpackWriter {
public:
    MsgpackWriter& nil() { return byte(0xc0); }
    MsgpackWriter& boolean(bool v) { return byte(v ? 0xc3 : 0xc2); }

    // Picks the smallest form: values below 128 are one positive fixint byte, so 5 becomes 05,
    // while 200 becomes cc c8 and 300 becomes cd 01 2c.
    MsgpackWriter& uint(uint64_t v) {
        if (v < 0x80) return byte(static_cast<uint8_t>(v));
        if (v <= 0xff) return byte(0xcc).be(v, 1);
        if (v <= 0xffff) return byte(0xcd).be(v, 2);
        if (v <= 0xffffffff) return byte(0xce).be(v, 4);
        return byte(0xcf).be(v, 8);
    }

    // Non-negative values go through uint, so sint(5) and uint(5) give the same byte. From -32 to
    // -1 the low byte of the two's complement is the whole value, e.g. -1 gives ff. Below that,
    // `be` keeps the low bytes of the two's complement, e.g. -200 gives d1 ff 38.
    MsgpackWriter& sint(int64_t v) {
        if (v >= 0) return uint(static_cast<uint64_t>(v));
        if (v >= -32) return byte(static_cast<uint8_t>(v));
        const auto u = static_cast<uint64_t>(v);
        if (v >= INT8_MIN) return byte(0xd0).be(u, 1);
        if (v >= INT16_MIN) return byte(0xd1).be(u, 2);
        if (v >= INT32_MIN) return byte(0xd2).be(u, 4);
        return byte(0xd3).be(u, 8);
    }

    // Floats are stored as their IEEE bit pattern, copied by bit_cast and written big-endian after
    // the type byte.
    MsgpackWriter& f32(float v) { return byte(0xca).be(std::bit_cast<uint32_t>(v), 4); }
    MsgpackWriter& f64(double v) { return byte(0xcb).be(std::bit_cast<uint64_t>(v), 8); }

    // A length below 32 fits in the header's low five bits, e.g. "float" gets a5. Longer strings
    // get a str8, str16 or str32 length prefix. The characters follow with no terminator.
    MsgpackWriter& str(std::string_view s) {
        if (s.size() < 32) byte(static_cast<uint8_t>(0xa0 | s.size()));
        else if (s.size() <= 0xff) byte(0xd9).be(s.size(), 1);
        else if (s.size() <= 0xffff) byte(0xda).be(s.size(), 2);
        else byte(0xdb).be(s.size(), 4);
        return raw(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    }

    // There is no one-byte form here, so even a 12-byte blob gets c4 0c before its bytes.
    MsgpackWriter& bin(std::span<const uint8_t> b) {
        if (b.size() <= 0xff) byte(0xc4).be(b.size(), 1);
        else if (b.size() <= 0xffff) byte(0xc5).be(b.size(), 2);
        else byte(0xc6).be(b.size(), 4);
        return raw(b);
    }
    MsgpackWriter& bin(std::string_view s) {
        return bin(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    }

    // Headers only: the caller writes the n elements (or n keys and values).
    MsgpackWriter& array(size_t n) {
        // e.g. 3 elements give 93, and 16 elements give dc 00 10.
        if (n < 16) return byte(static_cast<uint8_t>(0x90 | n));
        if (n <= 0xffff) return byte(0xdc).be(n, 2);
        return byte(0xdd).be(n, 4);
    }
    MsgpackWriter& map(size_t n) {
        // map(5) gives 85. map(0) gives 80, the empty map that scorer files use for activations.
        if (n < 16) return byte(static_cast<uint8_t>(0x80 | n));
        if (n <= 0xffff) return byte(0xde).be(n, 2);
        return byte(0xdf).be(n, 4);
    }

    // Every encoder above appends through byte, raw and be. Returning *this lets calls chain, as
    // write_tensor does.
    MsgpackWriter& byte(uint8_t b) {
        out_.push_back(b);
        return *this;
    }
    MsgpackWriter& raw(std::span<const uint8_t> b) {
        out_.insert(out_.end(), b.begin(), b.end());
        return *this;
    }
    MsgpackWriter& raw(std::initializer_list<uint8_t> b) { return raw(std::span(b.begin(), b.size())); }
    // `n` low bytes of `v`, most significant first.
    MsgpackWriter& be(uint64_t v, int n) {
        // be(0x012c, 2) pushes 01 then 2c; bits above the low n bytes are dropped.
        for (int i = n - 1; i >= 0; --i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }

    const std::vector<uint8_t>& bytes() const { return out_; }
    // Moves the buffer out, so call it once, after the last value is written.
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
};

// One dense layer as a file stores it.
struct DenseLayerWeights {
    uint64_t d_input = 0;
    uint64_t d_output = 0;
    std::vector<float> weight;               // row-major, d_input * d_output values
    std::optional<std::vector<float>> bias;  // d_output values; absent writes no "bias"
    std::string_view dtype = "F32";          // "F32", or "F64" to store doubles
};

struct MetadataTexts {
    // The defaults copy the kReader* constants. A test can change one field to build a file whose
    // metadata differs.
    std::string float_type{kReaderFloatType};
    std::string int_type{kReaderIntType};
    std::string format{kReaderFormat};
    std::string version{kReaderVersion};
    std::string settings = "full";
};

inline void write_metadata(MsgpackWriter& w, const MetadataTexts& m = {}) {
    // The count of 5 must match the five key and value pairs written below, in this fixed order.
    w.map(5);
    w.str("float").str(m.float_type).str("int").str(m.int_type);
    w.str("format").str(m.format).str("version").str(m.version);
    w.str("settings").str(m.settings);
}

// A tensor record in canonical map form holding `values` as `dtype`.
inline void write_tensor(MsgpackWriter& w, std::span<const uint64_t> shape,
                         std::span<const float> values, std::string_view dtype = "F32") {
    // Tensor data is little-endian, unlike the big-endian MessagePack headers: 1.0f as F32 becomes
    // 00 00 80 3f. F64 widens each float to double first.
    std::vector<uint8_t> bytes;
    auto put_le = [&bytes](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (float v : values) {
        if (dtype == "F32") put_le(std::bit_cast<uint32_t>(v), 4);
        else if (dtype == "F64") put_le(std::bit_cast<uint64_t>(static_cast<double>(v)), 8);
        else throw std::invalid_argument("write_tensor stores F32 or F64 only");
    }
    // Keys come in the order bytes, shape, dtype. A shape of {3, 2} is written as 92 03 02.
    w.map(3).str("bytes").bin(bytes).str("shape").array(shape.size());
    for (uint64_t d : shape) w.uint(d);
    w.str("dtype").str(dtype);
}

// A parameter record whose id is a hyphenated UUID made from `serial`.
inline void write_param(MsgpackWriter& w, uint64_t serial, std::span<const uint64_t> shape,
                        std::span<const float> values, std::string_view dtype) {
    std::string id = "00000000-0000-0000-0000-000000000000";
    // Writes the low 48 bits of `serial` as 12 lowercase hex digits into the last group, e.g.
    // serial 26 gives an id ending in 00000000001a.
    for (size_t i = 0; i < 12; ++i) id[id.size() - 1 - i] = "0123456789abcdef"[(serial >> (4 * i)) & 0xf];
    // The record is a two-key map, "id" and then "param", whose value is the tensor map.
    w.map(2).str("id").str(id).str("param");
    write_tensor(w, shape, values, dtype);
}

inline void write_dense_layer(MsgpackWriter& w, const DenseLayerWeights& layer, uint64_t& serial) {
    // Only the weight count is checked. The bias shape is taken from the bias vector's own size,
    // and its length is not compared with d_output.
    if (layer.weight.size() != layer.d_input * layer.d_output)
        throw std::invalid_argument("weight must hold d_input * d_output values");
    w.map(layer.bias ? 2 : 1).str("weight");
    const uint64_t weight_shape[] = {layer.d_input, layer.d_output};
    // Each param written advances `serial`, so ids within one file are distinct and rise in
    // writing order.
    write_param(w, serial++, weight_shape, layer.weight, layer.dtype);
    if (layer.bias) {
        const uint64_t bias_shape[] = {layer.bias->size()};
        w.str("bias");
        write_param(w, serial++, bias_shape, *layer.bias, layer.dtype);
    }
}

// One entry of a scorer's item: a dense layer, or an activation (nullptr),
// which the file stores as an empty map.
struct ItemEntry {
    // Written as the entry's key, so it must point to a terminated string that lives until the
    // file is built.
    const char* name;
    const DenseLayerWeights* layer;
};

// The envelope of a scorer's weight file: metadata, the item's entries in
// order, and the nil "_b".
inline std::vector<uint8_t> scorer_weight_file(std::span<const ItemEntry> entries,
                                               const MetadataTexts& metadata) {
    MsgpackWriter w;
    // Starting at 1, a sentence scorer whose layers both have biases gets ids ending 1 and 2 for
    // input weight and bias, and 3 and 4 for output.
    uint64_t serial = 1;
    // The top map has three keys: metadata, item and _b.
    w.map(3).str("metadata");
    write_metadata(w, metadata);
    // Entries are written in span order, and names are not checked for duplicates.
    w.str("item").map(entries.size());
    for (const ItemEntry& entry : entries) {
        w.str(entry.name);
        if (entry.layer != nullptr) {
            write_dense_layer(w, *entry.layer, serial);
        } else {
            w.map(0);
        }
    }
    w.str("_b").nil();
    return w.take();
}

inline std::vector<uint8_t> sentence_scorer_weight_file(const DenseLayerWeights& input,
                                                        const DenseLayerWeights& output,
                                                        const MetadataTexts& metadata = {}) {
    // Order matters: input, then the activation, then output.
    const ItemEntry entries[] = {{"input", &input}, {"hidden_activation", nullptr},
                                 {"output", &output}};
    return scorer_weight_file(entries, metadata);
}

inline std::vector<uint8_t> structure_scorer_weight_file(const DenseLayerWeights& input,
                                                         const DenseLayerWeights& hidden2,
                                                         const DenseLayerWeights& output,
                                                         const MetadataTexts& metadata = {}) {
    // Dense layers alternate with activations, so serials run through input, hidden2 and output in
    // that order.
    const ItemEntry entries[] = {{"input", &input},     {"activation1", nullptr},
                                 {"hidden2", &hidden2}, {"activation2", nullptr},
                                 {"output", &output}};
    return scorer_weight_file(entries, metadata);
}

inline void write_bytes_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    // trunc replaces any existing file. A failed open leaves the stream failed, so the check after
    // write catches both open and write errors.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline void write_sentence_scorer_file(const std::filesystem::path& path,
                                       const DenseLayerWeights& input,
                                       const DenseLayerWeights& output) {
    // Uses the default metadata. To vary it, build the bytes with sentence_scorer_weight_file and
    // pass them to write_bytes_file.
    write_bytes_file(path, sentence_scorer_weight_file(input, output));
}

inline void write_structure_scorer_file(const std::filesystem::path& path,
                                        const DenseLayerWeights& input,
                                        const DenseLayerWeights& hidden2,
                                        const DenseLayerWeights& output) {
    // Uses the default metadata, as write_sentence_scorer_file does.
    write_bytes_file(path, structure_scorer_weight_file(input, hidden2, output));
}

}  // namespace quillbramble::test_support
