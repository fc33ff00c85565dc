/*
 * Implements a byte-level JSON reader over a span of UTF-8 text with a single cursor, pos_. peek
 * skips whitespace and is the lookahead every caller uses before choosing a read method; those
 * methods assume the peeked first byte is still at pos_, and they advance past what they consume.
 * Failures carry a message and a byte offset, which message() turns into a line and column.
 * Besides reading strings and numbers, the reader can skip a whole value of any depth, describe
 * the next value for type errors, and check the separators and ends of arrays and objects.
 */
#include "segmentation/json_reader.hpp"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "backend/quoted_form.hpp"
#include "core/text.hpp"

namespace quillbramble {
namespace {

bool is_json_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// strtod follows the process locale's decimal point, which a host program may
// have changed; JSON's is always '.'.
double parse_c_double(const std::string& token) {
    // The locale is built once on first use and kept for the process, so parsing a number does not
    // create a locale each time.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(token.c_str(), nullptr, c_locale);
}

// The integer digits of `digits`, or nothing when they overflow 64 bits.
std::optional<uint64_t> parse_u64(std::string_view digits) {
    uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<uint64_t>(c - '0');
        // The check comes before multiplying: value 1844674407370955161 with digit 5 fits and
        // gives UINT64_MAX, while digit 6 overflows and returns nothing.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::optional<uint8_t> JsonReader::peek() {
    while (pos_ < text_.size() && is_json_space(text_[pos_])) ++pos_;
    if (pos_ == text_.size()) return std::nullopt;
    // The cursor is left on the returned byte, so the caller still has to consume it.
    return text_[pos_];
}

JsonResult<uint8_t> JsonReader::peek_value() {
    const auto c = peek();
    if (!c) return std::unexpected(fail_at_peek("EOF while parsing a value"));
    return *c;
}

JsonFailure JsonReader::fail_at_peek(std::string text) const {
    // The offset points one past the peeked byte, capped at the text end, so message() reports the
    // peeked byte at its 1-based column.
    return {std::move(text), std::min(pos_ + 1, text_.size())};
}

JsonResult<std::string> JsonReader::read_string() {
    bump();  // the opening quote
    std::string out;
    // Plain bytes are copied in runs between escapes, so each run is checked for UTF-8 once rather
    // than byte by byte.
    size_t run_start = pos_;
    // Appends the raw bytes since the last escape, which must be UTF-8.
    auto flush_run = [&]() -> Status<JsonFailure> {
        const auto run = text_.subspan(run_start, pos_ - run_start);
        if (!is_valid_utf8(run)) return std::unexpected(fail_here("invalid unicode code point"));
        out.append(reinterpret_cast<const char*>(run.data()), run.size());
        return {};
    };
    while (true) {
        if (pos_ == text_.size()) return std::unexpected(fail_here("EOF while parsing a string"));
        const uint8_t c = text_[pos_];
        if (c == '"') {
            if (auto ok = flush_run(); !ok) return std::unexpected(ok.error());
            bump();
            // Returns with the cursor just past the closing quote.
            return out;
        }
        if (c == '\\') {
            if (auto ok = flush_run(); !ok) return std::unexpected(ok.error());
            bump();
            if (auto ok = read_escape(out); !ok) return std::unexpected(ok.error());
            // A new run starts after the escape's last byte.
            run_start = pos_;
            continue;
        }
        // Raw bytes below 0x20, including a literal newline, must be escaped inside a string.
        if (c < 0x20) {
            return std::unexpected(
                fail_at_peek("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        bump();
    }
}

Status<JsonFailure> JsonReader::read_escape(std::string& out) {
    if (pos_ == text_.size()) return std::unexpected(fail_here("EOF while parsing a string"));
    const uint8_t c = text_[pos_];
    bump();
    switch (c) {
        case '"': out += '"'; return {};
        case '\\': out += '\\'; return {};
        case '/': out += '/'; return {};
        case 'b': out += '\b'; return {};
        case 'f': out += '\f'; return {};
        case 'n': out += '\n'; return {};
        case 'r': out += '\r'; return {};
        case 't': out += '\t'; return {};
        case 'u': break;
        default: return std::unexpected(fail_here("invalid escape"));
    }
    const auto high = read_hex4();
    if (!high) return std::unexpected(high.error());
    char32_t cp = *high;
    // A value in DC00-DFFF cannot begin a pair and is refused at once.
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
        return std::unexpected(fail_here("lone leading surrogate in hex escape"));
    }
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        // A leading surrogate must be followed at once by its trailing half.
        if (pos_ == text_.size()) return std::unexpected(fail_here("EOF while parsing a string"));
        if (text_[pos_] != '\\' || pos_ + 1 == text_.size() || text_[pos_ + 1] != 'u') {
            return std::unexpected(fail_at_peek("unexpected end of hex escape"));
        }
        pos_ += 2;
        const auto low = read_hex4();
        if (!low) return std::unexpected(low.error());
        if (*low < 0xDC00 || *low > 0xDFFF) {
            return std::unexpected(fail_here("lone leading surrogate in hex escape"));
        }
        // Combines the two halves: for D83D followed by DE00, 0x10000 + (0x3D << 10) + 0x200 gives
        // 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
    }
    append_utf8(out, cp);
    return {};
}

JsonResult<uint16_t> JsonReader::read_hex4() {
    uint16_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos_ == text_.size()) return std::unexpected(fail_here("EOF while parsing a string"));
        const uint8_t c = text_[pos_];
        bump();
        uint16_t digit;
        if (is_digit(c)) {
            digit = static_cast<uint16_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint16_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint16_t>(c - 'A' + 10);
        } else {
            return std::unexpected(fail_here("invalid escape"));
        }
        // Each digit shifts four bits in, and four digits fill exactly 16 bits, so the cast loses
        // nothing.
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    return value;
}

JsonResult<std::span<const uint8_t>> JsonReader::scan_number() {
    // Precondition: pos_ is on a '-' or a digit, as the callers check by peeking; the grammar is
    // JSON's, and only the matched bytes are returned.
    const size_t start = pos_;
    // One or more digits must come next.
    auto require_digit = [&]() -> Status<JsonFailure> {
        if (pos_ == text_.size()) return std::unexpected(fail_here("EOF while parsing a value"));
        if (!is_digit(text_[pos_])) return std::unexpected(fail_at_peek("invalid number"));
        return {};
    };
    auto digits = [&]() {
        while (pos_ < text_.size() && is_digit(text_[pos_])) bump();
    };
    if (text_[pos_] == '-') bump();
    if (auto ok = require_digit(); !ok) return std::unexpected(ok.error());
    // A leading 0 must stand alone, so "0" and "0.5" pass while "01" fails as an invalid number.
    if (text_[pos_] == '0') {
        bump();
        if (pos_ < text_.size() && is_digit(text_[pos_])) {
            return std::unexpected(fail_at_peek("invalid number"));
        }
    } else {
        digits();
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        bump();
        if (auto ok = require_digit(); !ok) return std::unexpected(ok.error());
        digits();
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        bump();
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) bump();
        if (auto ok = require_digit(); !ok) return std::unexpected(ok.error());
        digits();
    }
    return text_.subspan(start, pos_ - start);
}

JsonResult<JsonNumber> JsonReader::read_number() {
    const auto span = scan_number();
    if (!span) return std::unexpected(span.error());
    const std::string token(reinterpret_cast<const char*>(span->data()), span->size());
    const bool negative = token.front() == '-';
    JsonNumber number;
    // Only a token without a fraction or exponent can be an integer, so "1.0" and "1e2" are always
    // floats.
    if (token.find_first_of(".eE") == std::string::npos) {
        const auto magnitude = parse_u64(std::string_view(token).substr(negative ? 1 : 0));
        constexpr uint64_t kMinI64Magnitude = uint64_t{1} << 63;
        if (magnitude && !negative) {
            number.kind = JsonNumber::Kind::Unsigned;
            number.unsigned_value = *magnitude;
            return number;
        }
        // -0 has no integer of its own and stays a float, like every
        // integer beyond the 64-bit ranges.
        if (magnitude && *magnitude != 0 && *magnitude <= kMinI64Magnitude) {
            number.kind = JsonNumber::Kind::Negative;
            // The subtraction wraps in uint64_t, so a magnitude of 2^63 converts to INT64_MIN and
            // "-5" converts to -5.
            number.negative_value = static_cast<int64_t>(0 - *magnitude);
            return number;
        }
    }
    number.kind = JsonNumber::Kind::Float;
    number.float_value = parse_c_double(token);
    // Values too large for a double, such as 1e400, are refused, while underflow toward 0 is
    // accepted.
    if (std::isinf(number.float_value)) return std::unexpected(fail_here("number out of range"));
    return number;
}

Status<JsonFailure> JsonReader::read_literal(std::string_view word) {
    bump();  // its first letter, which the caller peeked
    for (const char expected : word.substr(1)) {
        if (pos_ == text_.size()) return std::unexpected(fail_here("EOF while parsing a value"));
        const uint8_t c = text_[pos_];
        bump();
        // The error is reported after the mismatching byte, so "nul!" fails on the '!'.
        if (c != static_cast<uint8_t>(expected)) return std::unexpected(fail_here("expected ident"));
    }
    return {};
}

// A scalar is consumed whole, but only the opening bracket of an array or object is consumed, so
// nothing after that bracket is checked.
JsonResult<std::string> JsonReader::describe_value() {
    const auto c = peek_value();
    if (!c) return std::unexpected(c.error());
    switch (*c) {
        case 'n':
            if (auto ok = read_literal("null"); !ok) return std::unexpected(ok.error());
            return "null";
        case 't':
            if (auto ok = read_literal("true"); !ok) return std::unexpected(ok.error());
            return "boolean `true`";
        case 'f':
            if (auto ok = read_literal("false"); !ok) return std::unexpected(ok.error());
            return "boolean `false`";
        case '"': {
            const auto s = read_string();
            if (!s) return std::unexpected(s.error());
            return "string " + quoted_form(*s);
        }
        case '[': bump(); return "sequence";
        case '{': bump(); return "map";
        default: break;
    }
    if (*c != '-' && !is_digit(*c)) return std::unexpected(fail_at_peek("expected value"));
    const auto number = read_number();
    if (!number) return std::unexpected(number.error());
    return describe_number(*number);
}

Status<JsonFailure> JsonReader::skip_value() {
    // Skipping keeps an explicit bracket stack instead of recursing, so the nesting depth is
    // limited only by memory.
    std::vector<uint8_t> open;  // the brackets of the containers being skipped
    while (true) {
        const auto c = peek_value();
        if (!c) return std::unexpected(c.error());
        bool first = false;
        if (*c == '[' || *c == '{') {
            bump();
            open.push_back(*c);
            // first lets a container's first item go without a comma and lets an empty container
            // close at once.
            first = true;
        } else if (*c == '"') {
            if (auto s = read_string(); !s) return std::unexpected(s.error());
        } else if (*c == 'n' || *c == 't' || *c == 'f') {
            const std::string_view word = *c == 'n' ? "null" : *c == 't' ? "true" : "false";
            if (auto ok = read_literal(word); !ok) return std::unexpected(ok.error());
        } else if (*c == '-' || is_digit(*c)) {
            if (auto n = scan_number(); !n) return std::unexpected(n.error());
        } else {
            return std::unexpected(fail_at_peek("expected value"));
        }
        // Close every container that ends here, then move to the next value.
        while (true) {
            if (open.empty()) return {};
            const bool in_object = open.back() == '{';
            const auto more = in_object ? next_member(first) : next_element(first);
            if (!more) return std::unexpected(more.error());
            // When another item follows, an object member's key and colon are read here so that
            // the outer loop resumes at its value.
            if (*more) {
                if (in_object) {
                    if (auto key = read_string(); !key) return std::unexpected(key.error());
                    if (auto ok = member_colon(); !ok) return std::unexpected(ok.error());
                }
                break;
            }
            // The closing bracket is consumed, and the enclosing container then needs a comma
            // before its next item.
            bump();
            open.pop_back();
            first = false;
        }
    }
}

// The step shared by arrays and objects: true when another item follows.
JsonResult<bool> JsonReader::next_item(bool& first, uint8_t close, const char* eof_text,
                                       const char* separator_text) {
    auto c = peek();
    if (!c) return std::unexpected(fail_at_peek(eof_text));
    // The closing bracket is peeked but not consumed; callers bump past it.
    if (*c == close) return false;
    if (first) {
        first = false;
        return true;
    }
    if (*c != ',') return std::unexpected(fail_at_peek(separator_text));
    bump();
    c = peek();
    if (!c) return std::unexpected(fail_at_peek("EOF while parsing a value"));
    // For example, "[1,]" fails here as a trailing comma rather than as a missing value.
    if (*c == close) return std::unexpected(fail_at_peek("trailing comma"));
    return true;
}

JsonResult<bool> JsonReader::next_element(bool& first) {
    return next_item(first, ']', "EOF while parsing a list", "expected `,` or `]`");
}

JsonResult<bool> JsonReader::next_member(bool& first) {
    const auto more = next_item(first, '}', "EOF while parsing an object", "expected `,` or `}`");
    // After a true result, pos_ sits on the peeked first byte of the item, so that byte can be
    // checked directly.
    if (more && *more && text_[pos_] != '"') {
        return std::unexpected(fail_at_peek("key must be a string"));
    }
    return more;
}

Status<JsonFailure> JsonReader::member_colon() {
    const auto c = peek();
    if (!c) return std::unexpected(fail_at_peek("EOF while parsing an object"));
    if (*c != ':') return std::unexpected(fail_at_peek("expected `:`"));
    bump();
    return {};
}

Status<JsonFailure> JsonReader::end_fixed_array() {
    const auto c = peek();
    if (!c) return std::unexpected(fail_at_peek("EOF while parsing a list"));
    if (*c == ']') {
        bump();
        return {};
    }
    // After the fixed number of elements only ']' may follow; a comma followed by ']' is reported
    // as a trailing comma, and any other continuation as trailing characters.
    if (*c == ',') {
        bump();
        if (peek() == ']') return std::unexpected(fail_at_peek("trailing comma"));
    }
    return std::unexpected(fail_at_peek("trailing characters"));
}

Status<JsonFailure> JsonReader::expect_end() {
    // Only whitespace may follow the top-level value.
    if (peek()) return std::unexpected(fail_at_peek("trailing characters"));
    return {};
}

std::string JsonReader::message(const JsonFailure& failure) const {
    const auto before = text_.first(std::min(failure.offset, text_.size()));
    const auto line = 1 + std::count(before.begin(), before.end(), uint8_t{'\n'});
    const auto last_lf = std::find(before.rbegin(), before.rend(), uint8_t{'\n'});
    const auto column = static_cast<size_t>(last_lf - before.rbegin());
    return failure.text + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string describe_number(const JsonNumber& number) {
    switch (number.kind) {
        case JsonNumber::Kind::Unsigned: return "integer `" + std::to_string(number.unsigned_value) + "`";
        case JsonNumber::Kind::Negative: return "integer `" + std::to_string(number.negative_value) + "`";
        case JsonNumber::Kind::Float: break;
    }
    return "floating point `" + float_text(number.float_value) + "`";
}

JsonFailure invalid_type_here(JsonReader& reader, std::string_view expected) {
    const auto found = reader.describe_value();
    // If the value itself is malformed, that syntax failure is returned instead of the type error.
    if (!found) return found.error();
    // fail_here is called after describe_value has moved past the value, or past its opening
    // bracket.
    return reader.fail_here("invalid type: " + *found + ", expected " + std::string(expected));
}

}  // namespace quillbramble
