#include "backend/quoted_form.hpp"

#include <charconv>

#include "core/text.hpp"
#include "core/unicode.hpp"

namespace quillbramble {
namespace {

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
    for (;;) {
        const auto fault = first_utf8_fault(bytes);
        const size_t valid = fault ? fault->valid_up_to : bytes.size();
        out.append(reinterpret_cast<const char*>(bytes.data()), valid);
        if (!fault) return out;
        append_utf8(out, U'\uFFFD');
        bytes = bytes.subspan(valid + fault->error_len.value_or(bytes.size() - valid));
    }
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
