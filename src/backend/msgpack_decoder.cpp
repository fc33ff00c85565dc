/*
 * Decodes MessagePack values from a BufferedReader one marker at a time and builds the error
 * messages for values of the wrong kind. A Decoder reads a marker byte, or returns the one held by
 * peek_marker. It then reads the big-endian length or number the marker announces, and any payload
 * into its reused scratch buffer. skip_rest walks nested arrays, maps and extensions, and enter
 * and leave bound how deep it may go. describe_found consumes a scalar or string to name it in an
 * error.
 */
#include "backend/msgpack_decoder.hpp"

#include <array>
#include <bit>
#include <string>

#include "backend/quoted_form.hpp"

namespace quillbramble::msgpack {
namespace {

// The ext markers are ext 8/16/32 and fixext 1 to 16.
bool is_ext(uint8_t m) { return (m >= 0xc7 && m <= 0xc9) || (m >= 0xd4 && m <= 0xd8); }
bool is_float(uint8_t m) { return m == 0xca || m == 0xcb; }

// The format's own name for a marker; "Reserved" for the byte it never uses.
std::string marker_name(uint8_t m) {
    if (m <= 0x7f) return "positive fixint";
    if (m <= 0x8f) return "fixmap";
    if (m <= 0x9f) return "fixarray";
    if (m <= 0xbf) return "fixstr";
    if (m >= 0xe0) return "negative fixint";
    // Indexed from 0xc0. Every marker from 0xc0 to 0xdf, the only range the checks above leave,
    // has an entry.
    static constexpr std::array<std::string_view, 32> kNames = {
        "nil",     "Reserved", "false",    "true",     "bin 8",    "bin 16",   "bin 32",
        "ext 8",   "ext 16",   "ext 32",   "float 32", "float 64", "uint 8",   "uint 16",
        "uint 32", "uint 64",  "int 8",    "int 16",   "int 32",   "int 64",   "fixext 1",
        "fixext 2", "fixext 4", "fixext 8", "fixext 16", "str 8",  "str 16",   "str 32",
        "array 16", "array 32", "map 16",  "map 32"};
    return std::string(kNames[m - 0xc0]);
}

// Width of the number after an integer or float marker (0 for fixints).
size_t number_width(uint8_t m) {
    // A fixint carries its value in the marker itself, so no bytes follow.
    if (m <= 0x7f || m >= 0xe0) return 0;
    switch (m) {
        case 0xcc: case 0xd0: return 1;
        case 0xcd: case 0xd1: return 2;
        case 0xce: case 0xd2: case 0xca: return 4;
        // Any marker not listed above lands here too, so only integer and float markers give a
        // meaningful width.
        default: return 8;  // uint 64, int 64, float 64
    }
}

// The end-of-input text is chosen by the caller: fixed-width reads say the buffer was not filled,
// payload reads say the file ended.
DecodeError read_error(std::string_view what, const ReadFailure& f, std::string_view at_end) {
    return DecodeError("IO error while reading " + std::string(what) + ": " +
                       (f.at_end() ? std::string(at_end) : os_error_text(f.os_code)));
}

DecodeError invalid_utf8(const Utf8Fault& fault) {
    return DecodeError("string found to be invalid utf8: " + describe_utf8_fault(fault));
}

}  // namespace

bool is_unsigned_int(uint8_t m) { return m <= 0x7f || (m >= 0xcc && m <= 0xcf); }
bool is_signed_int(uint8_t m) { return m >= 0xe0 || (m >= 0xd0 && m <= 0xd3); }
bool is_str(uint8_t m) { return (m >= 0xa0 && m <= 0xbf) || (m >= 0xd9 && m <= 0xdb); }
bool is_bin(uint8_t m) { return m >= 0xc4 && m <= 0xc6; }
bool is_array(uint8_t m) { return (m >= 0x90 && m <= 0x9f) || m == 0xdc || m == 0xdd; }
bool is_map(uint8_t m) { return (m >= 0x80 && m <= 0x8f) || m == 0xde || m == 0xdf; }

std::string Integer::decimal() const {
    std::string text = std::to_string(magnitude);
    if (negative) text.insert(text.begin(), '-');
    return text;
}

DecodeError invalid_type(std::string_view found, std::string_view expected) {
    return DecodeError("invalid type: " + std::string(found) + ", expected " + std::string(expected));
}

DecodeError invalid_value(std::string_view found, std::string_view expected) {
    return DecodeError("invalid value: " + std::string(found) + ", expected " +
                       std::string(expected));
}

DecodeError invalid_length(uint64_t length, std::string_view expected) {
    return DecodeError("invalid length " + std::to_string(length) + ", expected " +
                       std::string(expected));
}

DecodeError wrong_marker(uint8_t marker) {
    return DecodeError("wrong msgpack marker " + marker_name(marker));
}

std::string integer_found(const Integer& value) { return "integer `" + value.decimal() + "`"; }

// Room for 128 bytes up front lets short keys and strings be read without growing the buffer.
Decoder::Decoder(BufferedReader& reader) : reader_(reader) { scratch_.reserve(128); }

Decoded<uint8_t> Decoder::read_marker() {
    // A marker held by peek_marker is returned once and cleared, so the next call reads from the
    // stream again.
    if (peeked_) return *std::exchange(peeked_, std::nullopt);
    uint8_t b;
    if (auto r = reader_.read_exact(std::span(&b, 1)); !r) {
        return std::unexpected(read_error("marker", r.error(), "failed to fill whole buffer"));
    }
    return b;
}

Decoded<uint8_t> Decoder::peek_marker() {
    auto m = read_marker();
    // A failed read is not stored, so a failed peek leaves nothing held.
    if (m) peeked_ = *m;
    return m;
}

Decoded<uint64_t> Decoder::read_be(size_t width) {
    std::array<uint8_t, 8> b{};
    if (auto r = reader_.read_exact(std::span(b.data(), width)); !r) {
        return std::unexpected(read_error("data", r.error(), "failed to fill whole buffer"));
    }
    uint64_t v = 0;
    // The bytes are combined most significant first: width 2 with bytes 0x01 0x02 gives 258.
    for (size_t i = 0; i < width; ++i) v = (v << 8) | b[i];
    return v;
}

Decoded<uint64_t> Decoder::read_length(uint8_t m) {
    // Fixmap and fixarray keep a count of 0 to 15 in the low four bits, and fixstr keeps 0 to 31
    // in the low five. For example, 0xa5 is a five-byte string.
    if (m >= 0x80 && m <= 0x8f) return m & 0x0fu;
    if (m >= 0x90 && m <= 0x9f) return m & 0x0fu;
    if (m >= 0xa0 && m <= 0xbf) return m & 0x1fu;
    switch (m) {
        // Fixext markers have fixed payload sizes of 1, 2, 4, 8 and 16 bytes.
        case 0xd4: return 1;
        case 0xd5: return 2;
        case 0xd6: return 4;
        case 0xd7: return 8;
        case 0xd8: return 16;
        case 0xc4: case 0xc7: case 0xd9: return read_be(1);
        case 0xc5: case 0xc8: case 0xda: case 0xdc: case 0xde: return read_be(2);
        default: return read_be(4);  // the 32-bit forms
    }
}

Decoded<Integer> Decoder::read_integer(uint8_t m) {
    if (m <= 0x7f) return Integer{false, m};
    // Negative fixints are -32 to -1: 0xff gives magnitude 0x100 - 0xff = 1, negative.
    if (m >= 0xe0) return Integer{true, static_cast<uint64_t>(0x100 - m)};
    const size_t width = number_width(m);
    auto raw = read_be(width);
    if (!raw) return std::unexpected(raw.error());
    if (is_unsigned_int(m)) return Integer{false, *raw};
    // Sign-extend the two's complement value of `width` bytes.
    const int shift = static_cast<int>(64 - 8 * width);
    // For example, int 16 with bytes 0xff 0xfe: raw 0xfffe shifted left by 48 and back
    // arithmetically gives -2.
    const auto v = static_cast<int64_t>(*raw << shift) >> shift;
    if (v >= 0) return Integer{false, static_cast<uint64_t>(v)};
    // Negating in unsigned arithmetic keeps INT64_MIN exact, as magnitude 2^63, which int64_t
    // negation could not hold.
    return Integer{true, 0 - static_cast<uint64_t>(v)};
}

Decoded<std::span<const uint8_t>> Decoder::read_payload(uint64_t n) {
    // scratch_ is reused, so the returned span is valid only until the next payload read on this
    // decoder. append grows it only as bytes arrive, so an oversized length fails at the end of
    // input.
    scratch_.clear();
    if (auto r = reader_.append(scratch_, n); !r) {
        return std::unexpected(read_error("data", r.error(), "unexpected end of file"));
    }
    return std::span<const uint8_t>(scratch_);
}

Decoded<std::string_view> Decoder::read_text_payload(uint8_t m) {
    auto n = read_length(m);
    if (!n) return std::unexpected(n.error());
    auto bytes = read_payload(*n);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto fault = first_utf8_fault(*bytes)) return std::unexpected(invalid_utf8(*fault));
    // The view points into scratch_, with the same lifetime as read_payload's span.
    return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

Status<DecodeError> Decoder::enter() {
    // Each nested container or extension takes one unit of budget_ until leave returns it. A
    // budget at 1 or below refuses further nesting.
    if (budget_ <= 1) return std::unexpected(DecodeError("depth limit exceeded"));
    --budget_;
    return {};
}

Status<DecodeError> Decoder::skip_value() {
    auto m = read_marker();
    if (!m) return std::unexpected(m.error());
    return skip_rest(*m);
}

Status<DecodeError> Decoder::skip_rest(uint8_t m) {
    // The reserved marker has no defined size, so skipping it fails.
    if (m == kReserved) return std::unexpected(wrong_marker(m));
    if (is_unsigned_int(m) || is_signed_int(m) || is_float(m)) {
        if (const size_t width = number_width(m); width > 0) {
            if (auto r = read_be(width); !r) return std::unexpected(r.error());
        }
        return {};
    }
    // nil, false and true are complete in the marker byte.
    if (m == kNil || m == 0xc2 || m == 0xc3) return {};
    auto n = read_length(m);
    if (!n) return std::unexpected(n.error());
    if (is_str(m) || is_bin(m)) {
        // Strings are skipped as raw bytes, with no UTF-8 check.
        if (auto r = read_payload(*n); !r) return std::unexpected(r.error());
        return {};
    }
    // Extensions count against the depth budget just as arrays and maps do.
    if (auto e = enter(); !e) return e;
    if (is_ext(m)) {
        // An extension's one-byte type comes before its n payload bytes.
        if (auto type = read_be(1); !type) return std::unexpected(type.error());
        if (auto r = read_payload(*n); !r) return std::unexpected(r.error());
    } else {
        const uint64_t values = is_map(m) ? 2 * *n : *n;  // a map32 count fits twice in 64 bits
        for (uint64_t i = 0; i < values; ++i) {
            // A map is skipped as key and value pairs, each element recursively, so deep nesting
            // stops at enter.
            if (auto r = skip_value(); !r) return r;
        }
    }
    leave();
    return {};
}

Decoded<std::string> Decoder::describe_found(uint8_t m) {
    if (m == kReserved) return std::unexpected(wrong_marker(m));
    if (m == kNil) return std::string("unit value");
    if (m == 0xc2) return std::string("boolean `false`");
    if (m == 0xc3) return std::string("boolean `true`");
    if (is_unsigned_int(m) || is_signed_int(m)) {
        auto v = read_integer(m);
        if (!v) return std::unexpected(v.error());
        return integer_found(*v);
    }
    if (is_float(m)) {
        auto raw = read_be(number_width(m));
        if (!raw) return std::unexpected(raw.error());
        // A float 32 takes the low 32 bits of the read value as a float and widens it exactly to
        // double for float_text.
        const double v = m == 0xca ? static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(*raw)))
                                   : std::bit_cast<double>(*raw);
        return "floating point `" + float_text(v) + "`";
    }
    if (is_str(m)) {
        auto text = read_text_payload(m);
        if (!text) return std::unexpected(text.error());
        return "string " + quoted_form(*text);
    }
    // Byte arrays and containers are named by their marker alone; their lengths and contents stay
    // unread in the stream.
    if (is_bin(m)) return std::string("byte array");
    if (is_array(m)) return std::string("sequence");
    if (is_map(m)) return std::string("map");
    // Every marker not handled above is one of the ext forms.
    return std::string("newtype struct");  // ext
}

}  // namespace quillbramble::msgpack
