#include "backend/quoted_form.hpp"

#include <charconv>
#include <expected>

#include "core/text.hpp"
#include "core/unicode.hpp"

namespace quillbramble {
namespace {

bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Length of the valid character at `i`, or the fault found there.
std::expected<size_t, Utf8Fault> valid_char_at(std::span<const uint8_t> s, size_t i) {
    const uint8_t b = s[i];
    if (b < 0x80) return 1;
    size_t width = 0;
    uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        width = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        width = 3;
        if (b == 0xE0) lo = 0xA0;  // no overlong forms
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        width = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return std::unexpected(Utf8Fault{i, 1});
    }
    for (size_t k = 1; k < width; ++k) {
        if (i + k >= s.size()) return std::unexpected(Utf8Fault{i, std::nullopt});
        const uint8_t c = s[i + k];
        const bool ok = k == 1 ? (c >= lo && c <= hi) : is_continuation(c);
        if (!ok) return std::unexpected(Utf8Fault{i, k});
    }
    return width;
}

bool is_unprintable(char32_t cp) {
    using unicode::GeneralCategory;
    switch (unicode::general_category(cp)) {
        case GeneralCategory::Cc:
        case GeneralCategory::Cf:
        case GeneralCategory::Cs:
        case GeneralCategory::Co:
        case GeneralCategory::Cn:
        case GeneralCategory::Zl:
        case GeneralCategory::Zp:
            return true;
        case GeneralCategory::Zs:
            return cp != U' ';
        default:
            return false;
    }
}

}  // namespace

std::optional<Utf8Fault> first_utf8_fault(std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size();) {
        auto n = valid_char_at(bytes, i);
        if (!n) return n.error();
        i += *n;
    }
    return std::nullopt;
}

std::string describe_utf8_fault(const Utf8Fault& fault) {
    if (fault.error_len) {
        return "invalid utf-8 sequence of " + std::to_string(*fault.error_len) +
               " bytes from index " + std::to_string(fault.valid_up_to);
    }
    return "incomplete utf-8 byte sequence from index " + std::to_string(fault.valid_up_to);
}

std::string utf8_lossy(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        auto n = valid_char_at(bytes, i);
        const size_t len = n ? *n : n.error().error_len.value_or(bytes.size() - i);
        if (n) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
        } else {
            append_utf8(out, U'\uFFFD');
        }
        i += len;
    }
    return out;
}

std::string quoted_form(std::string_view text) {
    const std::string valid =
        utf8_lossy(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(valid.data()), valid.size());
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size();) {
        const DecodedChar c = decode_utf8_at(bytes, i);
        switch (c.code_point) {
            case U'\\': out += "\\\\"; break;
            case U'"': out += "\\\""; break;
            case U'\t': out += "\\t"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\0': out += "\\0"; break;
            default:
                if (is_unprintable(c.code_point) || unicode::is_grapheme_extend(c.code_point)) {
                    char hex[8];
                    auto end = std::to_chars(hex, hex + sizeof hex,
                                             static_cast<uint32_t>(c.code_point), 16).ptr;
                    out += "\\u{";
                    out.append(hex, end);
                    out += '}';
                } else {
                    out.append(valid, i, c.length);
                }
        }
        i += c.length;
    }
    out += '"';
    return out;
}

}  // namespace quillbramble
