// The borrowed view of the text under analysis, and the UTF-8 primitives
// every layer shares (validation, decoding one scalar, boundary tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quillbramble {

// Where the first malformed UTF-8 sequence starts, and how many bytes of it
// are certainly invalid; no error_len when the input ends inside a character.
struct Utf8Fault {
    size_t valid_up_to = 0;
    std::optional<size_t> error_len;
};

// The first fault of `bytes` as UTF-8 (shortest forms only, no surrogates,
// nothing above U+10FFFF), or nullopt when they are well-formed.
std::optional<Utf8Fault> first_utf8_fault(std::span<const uint8_t> bytes);

// The bytes of `s`, whatever they hold, as unsigned values; borrows `s`.
inline std::span<const uint8_t> byte_view(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// True when `bytes` is well-formed UTF-8.
inline bool is_valid_utf8(std::span<const uint8_t> bytes) { return !first_utf8_fault(bytes); }

// One decoded scalar value and the number of bytes it occupies.
struct DecodedChar {
    char32_t code_point;
    uint32_t length;
};

// Decodes the scalar that starts at `pos`. The bytes must be valid UTF-8 and
// `pos` must be a character boundary below the end.
DecodedChar decode_utf8_at(std::span<const uint8_t> bytes, size_t pos);

// Decodes the scalar that ends just before `end` (valid UTF-8, `end` a
// character boundary above 0).
DecodedChar decode_utf8_before(std::span<const uint8_t> bytes, size_t end);

// True for 0x80-0xBF: bytes that continue a character and never start one.
inline bool is_utf8_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// True when `pos` is 0, the length, or a byte that starts a character.
inline bool is_char_boundary(std::span<const uint8_t> bytes, size_t pos) {
    if (pos == 0 || pos == bytes.size()) return true;
    if (pos > bytes.size()) return false;
    return !is_utf8_continuation(bytes[pos]);
}

// Encodes one scalar value as UTF-8 and appends it to `out`.
template <class ByteString>
void append_utf8(ByteString& out, char32_t cp) {
    using C = typename ByteString::value_type;
    if (cp < 0x80) {
        out.push_back(static_cast<C>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<C>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<C>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<C>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<C>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<C>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<C>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<C>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<C>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<C>(0x80 | (cp & 0x3F)));
    }
}

// A borrowed, read-only view of the text's bytes. It never owns them and is
// valid only while the text it was made from is alive; it is passed by value.
class TextBytes {
public:
    static TextBytes from_utf8(std::string_view text) {
        return TextBytes(byte_view(text));
    }

    std::span<const uint8_t> bytes() const { return bytes_; }
    size_t len() const { return bytes_.size(); }

    // The bytes as text when all of them are valid UTF-8; validated on every
    // call because nothing about the bytes is recorded in the view.
    std::optional<std::string_view> as_utf8_str() const;

private:
    explicit TextBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    std::span<const uint8_t> bytes_;
};

}  // namespace quillbramble
