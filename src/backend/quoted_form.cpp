#include "backend/quoted_form.hpp"

#include <charconv>
#include <cmath>

#include "core/text.hpp"
#include "core/unicode.hpp"

namespace quillbramble {
namespace {

// True for control, format, surrogate, private-use and unassigned code points, for line and
// paragraph separators, and for every space separator except U+0020.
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
    // Each pass copies the valid prefix, adds one U+FFFD and skips the bad bytes; "a", 0xff, "b"
    // gives "a", U+FFFD, "b". With no error_len the fault is an incomplete sequence at the very
    // end, so the value_or skips all the remaining bytes and the next pass returns.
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
    const std::string valid = utf8_lossy(byte_view(text));
    const std::span<const uint8_t> bytes = byte_view(valid);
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
                    // Copies the code point's own bytes from the lossy text, so printable
                    // characters pass through unchanged.
                    out.append(valid, i, c.length);
                }
        }
        i += c.length;
    }
    out += '"';
    return out;
}

std::string float_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Shortest round-trip digits in scientific form, laid out positionally.
    char buf[64];
    // Scientific form with no precision gives the shortest round-trip digits and an exponent with
    // a sign, such as "1.25e+01".
    const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
    std::string_view sci(buf, static_cast<size_t>(end - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    // from_chars takes a leading minus but not a plus, so the plus is dropped before the exponent
    // is parsed.
    if (exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    // For 12.5 ("1.25e+01"): digits "125", point 2, giving "12.5"; for 0.00125: point -2, giving
    // "0.00125"; for 1e21: digits "1", point 22, giving "1", 21 zeros and ".0".
    const long point = exponent + 1;  // digits before the decimal point
    const long n = static_cast<long>(digits.size());
    if (point <= 0) {
        out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (point >= n) {
        out += digits + std::string(static_cast<size_t>(point - n), '0') + ".0";
    } else {
        out += digits.substr(0, static_cast<size_t>(point)) + "." +
               digits.substr(static_cast<size_t>(point));
    }
    return out;
}

}  // namespace quillbramble
