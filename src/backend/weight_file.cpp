// Decoding the weight-file records from a MessagePack stream.
//
// read_record carries the container rules shared by every record (map form
// with name, bin or index keys in any order, array form, bin form); each
// record supplies its shape and one reader per field.
#include "backend/weight_file.hpp"

#include <array>
#include <string>
#include <utility>

#include "backend/msgpack_decoder.hpp"
#include "backend/quoted_form.hpp"

namespace quillbramble {
namespace {

using msgpack::Decoder;
using msgpack::invalid_length;
using msgpack::invalid_type;

// Describes one record: the type name used in refusals and its field keys in field order. A key's
// position is both its field index and its bit in the seen set. The last member is the expectation
// named when the whole record arrives as a bin.
struct RecordShape {
    std::string_view type_text;  // "struct DenseLayerRecord"
    std::span<const std::string_view> keys;
    // What the first field expects, named when a bin's first byte is offered to it.
    std::string_view first_field_expecting;
};

// The expectation reported for a too-short array, such as "struct TensorRecord with 3 elements",
// or "with 1 element" when there is a single key.
std::string length_text(const RecordShape& r) {
    return std::string(r.type_text) + " with " + std::to_string(r.keys.size()) +
           (r.keys.size() == 1 ? " element" : " elements");
}

// Rewraps the error of a failed result so it can be returned from a function with another result
// type; the argument must hold an error.
template <class T>
std::unexpected<DecodeError> fail(const std::expected<T, DecodeError>& failed) {
    return std::unexpected(failed.error());
}

// The refusal of the value of the wrong type that starts with `m`.
std::unexpected<DecodeError> refuse_type(Decoder& d, uint8_t m, std::string_view expecting) {
    // describe_found may read the rest of the offending value, such as its number or text, to name
    // it; if that read fails, its failure is returned instead of the type refusal.
    auto found = d.describe_found(m);
    if (!found) return fail(found);
    return std::unexpected(invalid_type(*found, expecting));
}

// The bytes of the str or bin that starts with `m`; valid until the next read.
Decoded<std::span<const uint8_t>> read_str_or_bin(Decoder& d, uint8_t m) {
    // The payload span points into the decoder's scratch buffer, so callers copy or compare it
    // before their next read.
    auto n = d.read_length(m);
    if (!n) return fail(n);
    return d.read_payload(*n);
}

// Moves a read value into its slot, or passes on the failure and leaves the slot as it was; the
// filled optionals then show which fields arrived.
template <class T>
Status<DecodeError> store(std::optional<T>& slot, Decoded<T> value) {
    if (!value) return fail(value);
    slot = std::move(*value);
    return {};
}

// Byte-for-byte comparison, so a key matches a name only when it holds exactly the name's bytes,
// with no UTF-8 check.
bool same_bytes(std::span<const uint8_t> bytes, std::string_view text) {
    return bytes.size() == text.size() &&
           std::equal(bytes.begin(), bytes.end(), text.begin(),
                      [](uint8_t b, char c) { return b == static_cast<uint8_t>(c); });
}

// The field a map key names; nullopt for a key to skip with its value.
Decoded<std::optional<size_t>> read_field_key(Decoder& d, const RecordShape& shape) {
    // A str or bin key matches a name exactly, and an unsigned integer key picks the field at that
    // position, so 1 names "shape" in a tensor record. Unknown names and out-of-range indexes give
    // nullopt; any other marker is refused as "field identifier".
    auto m = d.read_marker();
    if (!m) return fail(m);
    if (msgpack::is_str(*m) || msgpack::is_bin(*m)) {
        auto bytes = read_str_or_bin(d, *m);
        if (!bytes) return fail(bytes);
        for (size_t i = 0; i < shape.keys.size(); ++i) {
            if (same_bytes(*bytes, shape.keys[i])) return i;
        }
        return std::nullopt;
    }
    if (msgpack::is_unsigned_int(*m)) {
        auto v = d.read_integer(*m);
        if (!v) return fail(v);
        if (v->magnitude < shape.keys.size()) return static_cast<size_t>(v->magnitude);
        return std::nullopt;
    }
    return refuse_type(d, *m, "field identifier");
}

// Reads one record, handing each field present to `field(index)`, which reads
// its value. Returns the set of fields given (bit i for field i).
template <class Field>
Decoded<uint32_t> read_record(Decoder& d, const RecordShape& shape, Field&& field) {
    // Three forms are accepted. A map gives fields by key in any order and skips unknown keys. An
    // array gives fields by position. A bin is refused with the message an array of its bytes
    // would get. The seen set is a uint32_t, so shapes must have fewer than 32 keys.
    auto m = d.read_marker();
    if (!m) return fail(m);
    const size_t count = shape.keys.size();
    if (msgpack::is_map(*m)) {
        auto n = d.read_length(*m);
        if (!n) return fail(n);
        // One nesting level is taken for the record's entries and given back by leave() once they
        // are all read.
        if (auto e = d.enter(); !e) return fail(e);
        uint32_t seen = 0;
        for (uint64_t i = 0; i < *n; ++i) {
            auto key = read_field_key(d, shape);
            if (!key) return fail(key);
            // An unknown key's value is read whole and dropped, so the next key starts at the
            // right place.
            if (!*key) {
                if (auto s = d.skip_value(); !s) return fail(s);
                continue;
            }
            const uint32_t bit = 1u << **key;
            // A field given twice is refused, even when once by name and once by index; "bytes"
            // and 0 both name field 0 of a tensor.
            if (seen & bit) {
                return std::unexpected(
                    DecodeError("duplicate field `" + std::string(shape.keys[**key]) + "`"));
            }
            seen |= bit;
            if (auto s = field(**key); !s) return fail(s);
        }
        d.leave();
        return seen;
    }
    if (msgpack::is_array(*m)) {
        auto n = d.read_length(*m);
        if (!n) return fail(n);
        if (auto e = d.enter(); !e) return fail(e);
        // Elements fill fields in order, and all of them are read before the length is judged. A
        // short array reads each element and then reports invalid_length. A long array is refused
        // after its first count elements, without reading the rest.
        for (size_t i = 0; i < count && i < *n; ++i) {
            if (auto s = field(i); !s) return fail(s);
        }
        if (*n < count) return std::unexpected(invalid_length(*n, length_text(shape)));
        if (*n > count) {
            return std::unexpected(
                DecodeError("array had incorrect length, expected " + std::to_string(count)));
        }
        d.leave();
        // The array form gives every field, so a count of 3 gives 0b111.
        return (1u << count) - 1;
    }
    if (msgpack::is_bin(*m)) {
        // A bin stands for an array of its bytes; no first field takes an integer.
        auto bytes = read_str_or_bin(d, *m);
        if (!bytes) return fail(bytes);
        // An empty bin is refused for length 0. Otherwise the first byte is refused as an integer:
        // a bin starting 07 offered to a tensor record gives "invalid type: integer `7`, expected
        // byte array".
        if (bytes->empty()) return std::unexpected(invalid_length(0, length_text(shape)));
        return std::unexpected(invalid_type("integer `" + std::to_string((*bytes)[0]) + "`",
                                            shape.first_field_expecting));
    }
    // Any other marker, such as nil or a number, is refused with the record's type name as the
    // expectation.
    return refuse_type(d, *m, shape.type_text);
}

// The first field of `required` missing from `seen`, as a failure.
Status<DecodeError> require(const RecordShape& shape, uint32_t seen, uint32_t required) {
    // Fields are checked in key order, so the first missing required one is named; with required
    // 0b111 and seen 0b101 the result is "missing field `shape`".
    for (size_t i = 0; i < shape.keys.size(); ++i) {
        if ((required >> i & 1u) && !(seen >> i & 1u)) {
            return std::unexpected(
                DecodeError("missing field `" + std::string(shape.keys[i]) + "`"));
        }
    }
    return {};
}

// ---- values ----

Decoded<std::string> read_text(Decoder& d) {
    auto m = d.read_marker();
    if (!m) return fail(m);
    // A str must pass the decoder's UTF-8 check. A bin is taken as text only when it is valid
    // UTF-8, and is otherwise refused as a byte array.
    if (msgpack::is_str(*m)) {
        auto text = d.read_text_payload(*m);
        if (!text) return fail(text);
        return std::string(*text);
    }
    if (msgpack::is_bin(*m)) {
        auto bytes = read_str_or_bin(d, *m);
        if (!bytes) return fail(bytes);
        if (first_utf8_fault(*bytes)) {
            return std::unexpected(msgpack::invalid_value("byte array", "a string"));
        }
        return std::string(bytes->begin(), bytes->end());
    }
    return refuse_type(d, *m, "a string");
}

// The closing "_b" entry: nil, or the empty fixarray.
Status<DecodeError> read_nil_entry(Decoder& d) {
    auto m = d.read_marker();
    if (!m) return fail(m);
    if (*m == msgpack::kNil || *m == 0x90) return {};
    return refuse_type(d, *m, "unit");
}

// An integer from 0 to `max`, as an element of an integer array or "len".
Decoded<uint64_t> read_small_uint(Decoder& d, uint64_t max, std::string_view expecting) {
    auto m = d.read_marker();
    if (!m) return fail(m);
    // Signed markers are accepted too, so a non-negative value stored as a signed int passes.
    // Negative values and values above max are refused as invalid values, with the number shown.
    if (msgpack::is_unsigned_int(*m) || msgpack::is_signed_int(*m)) {
        auto v = d.read_integer(*m);
        if (!v) return fail(v);
        if (v->negative || v->magnitude > max) {
            return std::unexpected(msgpack::invalid_value(msgpack::integer_found(*v), expecting));
        }
        return v->magnitude;
    }
    // Nil, false, true, float 32 and float 64 are refused as invalid types; strings, containers
    // and every other marker get the wrong-marker failure instead.
    if (*m == msgpack::kNil || *m == 0xc2 || *m == 0xc3 || *m == 0xca || *m == 0xcb) {
        return refuse_type(d, *m, expecting);
    }
    return std::unexpected(msgpack::wrong_marker(*m));
}

// The elements of an array of integers from 0 to `max`, appended to `out`.
template <class T>
Status<DecodeError> read_uint_elements(Decoder& d, uint64_t n, uint64_t max,
                                       std::string_view expecting, std::vector<T>& out) {
    // On a failure, out keeps the elements already appended and the rest of the array stays
    // unread.
    for (uint64_t i = 0; i < n; ++i) {
        auto v = read_small_uint(d, max, expecting);
        if (!v) return fail(v);
        out.push_back(static_cast<T>(*v));
    }
    return {};
}

Decoded<AlignedBuffer> read_byte_string(Decoder& d) {
    auto m = d.read_marker();
    if (!m) return fail(m);
    // The bytes are copied at once into an aligned buffer, because a payload span lasts only until
    // the next read.
    auto copy_aligned = [](std::span<const uint8_t> bytes) {
        AlignedBuffer out(bytes.size());
        std::copy(bytes.begin(), bytes.end(), out.bytes().begin());
        return out;
    };
    if (msgpack::is_str(*m) || msgpack::is_bin(*m)) {
        auto bytes = read_str_or_bin(d, *m);
        if (!bytes) return fail(bytes);
        return copy_aligned(*bytes);
    }
    if (msgpack::is_array(*m)) {
        auto n = d.read_length(*m);
        if (!n) return fail(n);
        if (auto e = d.enter(); !e) return fail(e);
        std::vector<uint8_t> bytes;
        // An array form must hold integers from 0 to 255, one per byte.
        if (auto r = read_uint_elements(d, *n, 255, "u8", bytes); !r) return fail(r);
        d.leave();
        return copy_aligned(bytes);
    }
    return refuse_type(d, *m, "byte array");
}

Decoded<std::vector<uint64_t>> read_dimensions(Decoder& d) {
    auto m = d.read_marker();
    if (!m) return fail(m);
    if (msgpack::is_array(*m)) {
        auto n = d.read_length(*m);
        if (!n) return fail(n);
        if (auto e = d.enter(); !e) return fail(e);
        std::vector<uint64_t> dims;
        if (auto r = read_uint_elements(d, *n, UINT64_MAX, "usize", dims); !r) return fail(r);
        d.leave();
        return dims;
    }
    if (msgpack::is_bin(*m)) {
        auto bytes = read_str_or_bin(d, *m);
        if (!bytes) return fail(bytes);
        // A bin gives one dimension per byte, so the bin 02 03 gives the shape [2, 3].
        return std::vector<uint64_t>(bytes->begin(), bytes->end());
    }
    return refuse_type(d, *m, "a sequence");
}

// ---- choices ----

struct ChoiceShape {
    // The names in index order; the returned index is the position of the matched name.
    std::span<const std::string_view> names;
    std::optional<size_t> carrier;  // the name that carries a record
};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names) {
    std::string out = names.size() > 2 ? "one of " : "";
    for (size_t i = 0; i < names.size(); ++i) {
        // With exactly two names the separator is " or ", otherwise ", "; a single name gives just
        // "`a`".
        if (i > 0) out += names.size() == 2 ? " or " : ", ";
        out.append("`").append(names[i]).append("`");
    }
    return out;
}

// The index named by a choice's name or index that starts with `m`.
Decoded<size_t> read_choice_name(Decoder& d, const ChoiceShape& c, uint8_t m) {
    auto unknown = [&c](std::string_view name) {
        return std::unexpected(DecodeError("unknown variant `" + std::string(name) +
                                           "`, expected " + expected_names(c.names)));
    };
    // A str is compared as checked text and a bin byte by byte. An unknown bin name is shown
    // through utf8_lossy in the refusal.
    if (msgpack::is_str(m)) {
        auto text = d.read_text_payload(m);
        if (!text) return fail(text);
        for (size_t i = 0; i < c.names.size(); ++i) {
            if (*text == c.names[i]) return i;
        }
        return unknown(*text);
    }
    if (msgpack::is_bin(m)) {
        auto bytes = read_str_or_bin(d, m);
        if (!bytes) return fail(bytes);
        for (size_t i = 0; i < c.names.size(); ++i) {
            if (same_bytes(*bytes, c.names[i])) return i;
        }
        return unknown(utf8_lossy(*bytes));
    }
    if (msgpack::is_unsigned_int(m)) {
        auto v = d.read_integer(m);
        if (!v) return fail(v);
        // An index picks a name by position; index 3 against 3 names is refused, expecting
        // "variant index 0 <= i < 3".
        if (v->magnitude < c.names.size()) return static_cast<size_t>(v->magnitude);
        return std::unexpected(
            msgpack::invalid_value(msgpack::integer_found(*v),
                                   "variant index 0 <= i < " + std::to_string(c.names.size())));
    }
    return refuse_type(d, m, "variant identifier");
}

// Reads a choice; `read_carried` reads the record of the carrier name.
template <class Carried>
Decoded<size_t> read_choice(Decoder& d, const ChoiceShape& c, Carried&& read_carried) {
    auto m = d.read_marker();
    if (!m) return fail(m);
    // A bare name or index is a variant without data. The carrier name given bare is refused,
    // because it must bring its record. A comparison of an optional with a value is false when
    // there is no carrier.
    if (!msgpack::is_map(*m)) {
        auto index = read_choice_name(d, c, *m);
        if (index && c.carrier == *index) {
            return std::unexpected(invalid_type("unit variant", "newtype variant"));
        }
        return index;
    }
    auto n = d.read_length(*m);
    if (!n) return fail(n);
    if (auto e = d.enter(); !e) return fail(e);
    // Only a map of exactly one entry is accepted, with the variant as key and its data as value.
    if (*n != 1) return std::unexpected(invalid_length(*n, "a map of exactly one entry"));
    auto key = d.read_marker();
    if (!key) return fail(key);
    auto index = read_choice_name(d, c, *key);
    if (!index) return index;
    if (c.carrier == *index) {
        if (auto r = read_carried(); !r) return fail(r);
    } else {
        auto value = d.read_marker();
        if (!value) return fail(value);
        // A name other than the carrier must have nil as its value; any other marker is refused.
        if (*value != msgpack::kNil) return std::unexpected(msgpack::wrong_marker(*value));
    }
    d.leave();
    return index;
}

template <class Enum>
Decoded<Enum> read_plain_choice(Decoder& d, std::span<const std::string_view> names) {
    // No name carries data, so the callback is never called. The cast requires the enum values to
    // follow the names' order.
    auto index = read_choice(d, ChoiceShape{names, std::nullopt}, [] { return Status<DecodeError>{}; });
    if (!index) return fail(index);
    return static_cast<Enum>(*index);
}

// ---- records ----

constexpr std::string_view kAdvisory =
    "The tensor data of this weight file could not be read. The layout of tensor records "
    "changed in an earlier version of the library that writes these files; a file saved "
    "before that change stores its tensors differently. To convert such a file, load it with "
    "the library version that saved it and save it again with a current version.";

// A failure inside a tensor record: its diagnostic form and the advisory.
DecodeError tensor_failure(const DecodeError& e) {
    // The inner message is shown as a quoted literal, so a message containing `missing field`
    // arrives escaped inside DecodeError("..."), followed by the advisory text on its own line.
    return DecodeError("DecodeError(" + quoted_form(e.message) + ")\n" + std::string(kAdvisory) +
                       "\n");
}

// Both fields are required: storage must be exactly 5 bytes, given as an array of u8 or as a bin,
// and len must be one u8.
Decoded<QuantizationBlockSize> read_block_size(Decoder& d) {
    static constexpr std::array<std::string_view, 2> kKeys = {"storage", "len"};
    static constexpr RecordShape kShape{"struct QuantizationBlockSize", kKeys,
                                        "an array of length 5"};
    QuantizationBlockSize out;
    auto read_storage = [&d, &out]() -> Status<DecodeError> {
        static constexpr std::string_view kExpecting = "an array of length 5";
        auto m = d.read_marker();
        if (!m) return fail(m);
        std::vector<uint8_t> values;
        if (msgpack::is_array(*m)) {
            auto n = d.read_length(*m);
            if (!n) return fail(n);
            if (auto e = d.enter(); !e) return e;
            // At most 5 elements are read. A longer array is then refused without reading the
            // rest, and a shorter one falls through to the length check.
            if (auto r = read_uint_elements(d, std::min<uint64_t>(*n, 5), 255, "u8", values); !r)
                return r;
            if (*n > 5) return std::unexpected(DecodeError("array had incorrect length, expected 5"));
            d.leave();
        } else if (msgpack::is_bin(*m)) {
            auto bytes = read_str_or_bin(d, *m);
            if (!bytes) return fail(bytes);
            values.assign(bytes->begin(), bytes->end());
        } else {
            return refuse_type(d, *m, kExpecting);
        }
        // A storage of 4 values is refused as an invalid length of 4, expecting an array of length
        // 5.
        if (values.size() != 5) return std::unexpected(invalid_length(values.size(), kExpecting));
        std::copy(values.begin(), values.end(), out.storage.begin());
        return {};
    };
    auto seen = read_record(d, kShape, [&](size_t i) -> Status<DecodeError> {
        if (i == 0) return read_storage();
        auto len = read_small_uint(d, 255, "u8");
        if (!len) return fail(len);
        out.len = static_cast<uint8_t>(*len);
        return {};
    });
    if (!seen) return fail(seen);
    if (auto r = require(kShape, *seen, 0b11); !r) return fail(r);
    return out;
}

Decoded<QuantizationScheme> read_quantization_scheme(Decoder& d) {
    static constexpr std::array<std::string_view, 5> kKeys = {"value", "param", "store", "level",
                                                              "mode"};
    static constexpr RecordShape kShape{"struct QuantizationScheme", kKeys, "variant identifier"};
    // Each list is in index order, because read_plain_choice turns the matched position directly
    // into the enum value.
    static constexpr std::array<std::string_view, 9> kValues = {
        "Q8F", "E5M2", "E4M3", "Q4F", "E2M1", "Q2F", "Q8S", "Q4S", "Q2S"};
    static constexpr std::array<std::string_view, 5> kParams = {"F32", "F16", "BF16", "UE8M0",
                                                                "UE4M3"};
    static constexpr std::array<std::string_view, 3> kStores = {"Native", "PackedNative",
                                                                "PackedU32"};
    static constexpr std::array<std::string_view, 2> kLevels = {"Tensor", "Block"};
    static constexpr std::array<std::string_view, 1> kModes = {"Symmetric"};
    QuantizationScheme out;
    auto seen = read_record(d, kShape, [&](size_t i) -> Status<DecodeError> {
        switch (i) {
            case 0: {
                auto v = read_plain_choice<QuantizationValue>(d, kValues);
                if (!v) return fail(v);
                out.value = *v;
                return {};
            }
            case 1: {
                auto v = read_plain_choice<QuantizationParam>(d, kParams);
                if (!v) return fail(v);
                out.param = *v;
                return {};
            }
            case 2: {
                auto v = read_plain_choice<QuantizationStore>(d, kStores);
                if (!v) return fail(v);
                out.store = *v;
                return {};
            }
            case 3: {
                out.block.reset();
                // "Block", at index 1, carries a block size and stores it in block. "Tensor"
                // leaves block empty, so the level is kept only as whether block holds a value.
                auto v = read_choice(d, ChoiceShape{kLevels, 1}, [&] {
                    return store(out.block, read_block_size(d));
                });
                if (!v) return fail(v);
                return {};
            }
            default: {
                auto v = read_plain_choice<QuantizationMode>(d, kModes);
                if (!v) return fail(v);
                out.mode = *v;
                return {};
            }
        }
    });
    if (!seen) return fail(seen);
    // All five scheme fields are required.
    if (auto r = require(kShape, *seen, 0b11111); !r) return fail(r);
    return out;
}

Decoded<TensorRecord> read_tensor(Decoder& d) {
    static constexpr std::array<std::string_view, 3> kKeys = {"bytes", "shape", "dtype"};
    static constexpr RecordShape kShape{"struct TensorRecord", kKeys, "byte array"};
    // Same order as the element table in tensor_record.cpp, because the matched index is cast
    // straight to ElementType.
    static constexpr std::array<std::string_view, 15> kNames = {
        "F64", "F32", "Flex32", "F16", "BF16", "I64", "I32", "I16",
        "I8",  "U64", "U32",    "U16", "U8",   "Bool", "QFloat"};
    TensorRecord out;
    auto seen = read_record(d, kShape, [&](size_t i) -> Status<DecodeError> {
        if (i == 0) {
            auto bytes = read_byte_string(d);
            if (!bytes) return fail(bytes);
            out.bytes = std::move(*bytes);
            return {};
        }
        if (i == 1) {
            auto shape = read_dimensions(d);
            if (!shape) return fail(shape);
            out.shape = std::move(*shape);
            return {};
        }
        // QFloat, at index 14, must come as a one-entry map with its quantization scheme as the
        // value; a bare "QFloat" is refused as a unit variant.
        auto index = read_choice(d, ChoiceShape{kNames, 14}, [&] {
            return store(out.quantization, read_quantization_scheme(d));
        });
        if (!index) return fail(index);
        out.dtype = static_cast<ElementType>(*index);
        return {};
    });
    if (!seen) return fail(seen);
    if (auto r = require(kShape, *seen, 0b111); !r) return fail(r);
    return out;
}

// A tensor as a parameter holds it: converted to F32 unless quantized. Every
// failure comes back in the tensor-failure form.
Decoded<TensorRecord> read_param_tensor(Decoder& d) {
    auto tensor = read_tensor(d);
    if (!tensor) return std::unexpected(tensor_failure(tensor.error()));
    // A QFloat tensor is returned unconverted, since convert_to_f32 refuses quantized data; every
    // other type leaves as F32.
    if (tensor->dtype == ElementType::QFloat) return tensor;
    auto converted = std::move(*tensor).convert_to_f32();
    if (!converted) return std::unexpected(tensor_failure(converted.error()));
    return converted;
}

// Only id is checked by require. A missing param is instead reported in the tensor-failure form,
// with the advisory. The id text is kept as read, not parsed.
Decoded<ParamRecord> read_param(Decoder& d) {
    static constexpr std::array<std::string_view, 2> kKeys = {"id", "param"};
    static constexpr RecordShape kShape{"struct ParamRecord", kKeys, "a string"};
    std::optional<std::string> id;
    std::optional<TensorRecord> param;
    auto seen = read_record(d, kShape, [&](size_t i) {
        return i == 0 ? store(id, read_text(d)) : store(param, read_param_tensor(d));
    });
    if (!seen) return fail(seen);
    if (auto r = require(kShape, *seen, 0b01); !r) return fail(r);
    if (!param) return std::unexpected(tensor_failure(DecodeError("missing field `param`")));
    return ParamRecord{std::move(*id), std::move(*param)};
}

// "bias": nil, or a parameter record.
Decoded<std::optional<ParamRecord>> read_optional_param(Decoder& d) {
    // Peeking lets a nil be consumed here while a record's first marker stays unread for
    // read_param.
    auto m = d.peek_marker();
    if (!m) return fail(m);
    if (*m == msgpack::kNil) {
        (void)d.read_marker();
        return std::optional<ParamRecord>();
    }
    auto param = read_param(d);
    if (!param) return fail(param);
    return std::optional<ParamRecord>(std::move(*param));
}

// The weight is required. A bias that is absent and a bias given as nil both leave bias empty.
Decoded<DenseLayerRecord> read_dense_layer(Decoder& d) {
    static constexpr std::array<std::string_view, 2> kKeys = {"weight", "bias"};
    static constexpr RecordShape kShape{"struct DenseLayerRecord", kKeys, "struct ParamRecord"};
    std::optional<ParamRecord> weight;
    std::optional<ParamRecord> bias;
    auto seen = read_record(d, kShape, [&](size_t i) -> Status<DecodeError> {
        if (i == 0) return store(weight, read_param(d));
        auto b = read_optional_param(d);
        if (!b) return fail(b);
        bias = std::move(*b);
        return {};
    });
    if (!seen) return fail(seen);
    if (auto r = require(kShape, *seen, 0b01); !r) return fail(r);
    // The weight is present here because require checked field 0.
    return DenseLayerRecord{std::move(*weight), std::move(bias)};
}

// An item's fields: dense layers, and activation entries that are skipped.
// `layers` receives the dense layers in field order.
template <size_t N>
Status<DecodeError> read_item_fields(Decoder& d, const RecordShape& shape, uint32_t layer_fields,
                                     std::array<std::optional<DenseLayerRecord>, N>& layers) {
    auto seen = read_record(d, shape, [&](size_t i) -> Status<DecodeError> {
        // Fields outside layer_fields, the activation entries, are read whole and dropped.
        if (!(layer_fields >> i & 1u)) return d.skip_value();
        // The slot counts the layer fields before i; with layer_fields 0b10101 and i = 4, the bits
        // below are 0b00101, so the slot is 2.
        const auto slot = static_cast<size_t>(std::popcount(layer_fields & ((1u << i) - 1)));
        return store(layers[slot], read_dense_layer(d));
    });
    if (!seen) return fail(seen);
    // Every layer field is required, while the activation fields may be absent.
    return require(shape, *seen, layer_fields);
}

Decoded<ShallowMlpRecordItem> read_item(Decoder& d, std::type_identity<ShallowMlpRecordItem>) {
    static constexpr std::array<std::string_view, 3> kKeys = {"input", "hidden_activation",
                                                              "output"};
    static constexpr RecordShape kShape{"struct ShallowMlpRecordItem", kKeys,
                                        "struct DenseLayerRecord"};
    std::array<std::optional<DenseLayerRecord>, 2> layers;
    // The layer fields are input and output, at key positions 0 and 2.
    if (auto r = read_item_fields(d, kShape, 0b101, layers); !r) return fail(r);
    return ShallowMlpRecordItem{std::move(*layers[0]), std::move(*layers[1])};
}

Decoded<MultiLabelMlpRecordItem> read_item(Decoder& d,
                                           std::type_identity<MultiLabelMlpRecordItem>) {
    static constexpr std::array<std::string_view, 5> kKeys = {"input", "activation1", "hidden2",
                                                              "activation2", "output"};
    static constexpr RecordShape kShape{"struct MultiLabelMlpRecordItem", kKeys,
                                        "struct DenseLayerRecord"};
    std::array<std::optional<DenseLayerRecord>, 3> layers;
    // The layer fields are input, hidden2 and output, at key positions 0, 2 and 4, which fill
    // slots 0, 1 and 2.
    if (auto r = read_item_fields(d, kShape, 0b10101, layers); !r) return fail(r);
    return MultiLabelMlpRecordItem{std::move(*layers[0]), std::move(*layers[1]),
                                   std::move(*layers[2])};
}

Decoded<WeightFileMetadata> read_metadata(Decoder& d) {
    static constexpr std::array<std::string_view, 5> kKeys = {"float", "int", "format", "version",
                                                              "settings"};
    static constexpr RecordShape kShape{"struct WeightFileMetadata", kKeys, "a string"};
    std::array<std::optional<std::string>, 5> texts;
    auto seen = read_record(d, kShape, [&](size_t i) { return store(texts[i], read_text(d)); });
    if (!seen) return fail(seen);
    // All five metadata texts are required.
    if (auto r = require(kShape, *seen, 0b11111); !r) return fail(r);
    return WeightFileMetadata{std::move(*texts[0]), std::move(*texts[1]), std::move(*texts[2]),
                              std::move(*texts[3]), std::move(*texts[4])};
}

}  // namespace

template <class Item>
Decoded<WeightFileEnvelope<Item>> WeightFileEnvelope<Item>::decode(BufferedReader& stream) {
    static constexpr std::array<std::string_view, 3> kKeys = {"metadata", "item", "_b"};
    static constexpr RecordShape kShape{"struct WeightFileEnvelope", kKeys,
                                        "struct WeightFileMetadata"};
    // Each decode makes its own decoder over the stream, with a fresh nesting budget and no marker
    // read ahead.
    Decoder d(stream);
    std::optional<WeightFileMetadata> metadata;
    std::optional<Item> item;
    auto seen = read_record(d, kShape, [&](size_t i) -> Status<DecodeError> {
        if (i == 0) return store(metadata, read_metadata(d));
        if (i == 1) return store(item, read_item(d, std::type_identity<Item>{}));
        return read_nil_entry(d);
    });
    if (!seen) return fail(seen);
    // Metadata, item and the closing "_b" entry are all required.
    if (auto r = require(kShape, *seen, 0b111); !r) return fail(r);
    return WeightFileEnvelope{std::move(*metadata), std::move(*item)};
}

// Explicit instantiations, so that decode exists for these two item types.
template struct WeightFileEnvelope<ShallowMlpRecordItem>;
template struct WeightFileEnvelope<MultiLabelMlpRecordItem>;

// In map form every key other than metadata is skipped whole, so a full envelope can be read for
// its metadata alone. In array form the array must hold exactly one element.
Decoded<WeightFileMetadata> MetadataOnlyRecord::decode(BufferedReader& stream) {
    static constexpr std::array<std::string_view, 1> kKeys = {"metadata"};
    static constexpr RecordShape kShape{"struct MetadataOnlyRecord", kKeys,
                                        "struct WeightFileMetadata"};
    Decoder d(stream);
    std::optional<WeightFileMetadata> metadata;
    // The callback ignores the index because metadata is the only field.
    auto seen = read_record(d, kShape, [&](size_t) { return store(metadata, read_metadata(d)); });
    if (!seen) return fail(seen);
    if (auto r = require(kShape, *seen, 0b1); !r) return fail(r);
    return std::move(*metadata);
}

}  // namespace quillbramble
