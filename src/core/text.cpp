/*
 * Implements the UTF-8 validation and decoding declared in the header. first_utf8_fault scans left
 * to right and reports the first bad sequence, and is_valid_utf8 and TextBytes::as_utf8_str rely
 * on it. The decoders trust their input: they assume validated bytes and a character boundary, and
 * neither range-check nor reject anything.
 */
#include "core/text.hpp"

namespace quillbramble {

std::optional<Utf8Fault> first_utf8_fault(std::span<const uint8_t> bytes) {
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b0 = bytes[i];
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // Lead bytes 0x80-0xC1 and 0xF5-0xFF reach the else branch and are one-byte faults; 0xC0
        // and 0xC1 could only start overlong two-byte forms.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            if (b0 == 0xE0) lo = 0xA0;       // no overlong forms
            if (b0 == 0xED) hi = 0x9F;       // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            if (b0 == 0xF0) lo = 0x90;       // no overlong forms
            if (b0 == 0xF4) hi = 0x8F;       // nothing above U+10FFFF
        } else {
            return Utf8Fault{i, 1};
        }
        // The bytes that belong to the sequence are checked before its end is.
        for (size_t k = 1; k < len; ++k) {
            // Running out of bytes inside a sequence gives no error_len: E2 82 at the end yields
            // {0, nullopt}, while E2 followed by 'x' yields {0, 1}, counting the bytes before the
            // bad one.
            if (i + k >= n) return Utf8Fault{i, std::nullopt};
            const uint8_t b = bytes[i + k];
            const bool ok = k == 1 ? (b >= lo && b <= hi) : is_utf8_continuation(b);
            if (!ok) return Utf8Fault{i, k};
        }
        i += len;
    }
    return std::nullopt;
}

DecodedChar decode_utf8_at(std::span<const uint8_t> bytes, size_t pos) {
    const uint8_t b0 = bytes[pos];
    if (b0 < 0x80) return {b0, 1};
    // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, length 2.
    if (b0 < 0xE0) return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (bytes[pos + 1] & 0x3F)), 2};
    if (b0 < 0xF0) {
        return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((bytes[pos + 1] & 0x3F) << 6) |
                                      (bytes[pos + 2] & 0x3F)),
                3};
    }
    return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((bytes[pos + 1] & 0x3F) << 12) |
                                  ((bytes[pos + 2] & 0x3F) << 6) | (bytes[pos + 3] & 0x3F)),
            4};
}

DecodedChar decode_utf8_before(std::span<const uint8_t> bytes, size_t end) {
    // Steps back over continuation bytes to the lead byte, stopping at index 0.
    size_t start = end - 1;
    while (start > 0 && is_utf8_continuation(bytes[start])) --start;
    return decode_utf8_at(bytes, start);
}

std::optional<std::string_view> TextBytes::as_utf8_str() const {
    if (!is_valid_utf8(bytes_)) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
}

}  // namespace quillbramble
