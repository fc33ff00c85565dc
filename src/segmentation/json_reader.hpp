// A pull reader of JSON text (RFC 8259) that reports where it stopped.
//
// The manifest's record rules sit on top of it (manifest.cpp); this layer
// knows only the grammar: white space, strings with their escapes and UTF-8
// check, numbers, the three literals, containers and the skipping of whole
// values. Every failure carries the byte offset at which reading stopped, so
// the caller can name a line and a column.
//
// Skipping is iterative with its own stack of open brackets, so no input can
// exhaust the call stack, however deeply it nests. The reader borrows the text
// for its lifetime.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quillbramble {

// A failure text and the offset just past the byte that stopped reading (the
// text length when the text ended).
struct JsonFailure {
    std::string text;
    size_t offset = 0;
};

template <class T>
using JsonResult = std::expected<T, JsonFailure>;

// A JSON number in the kind its spelling gives it: an integer that fits 64
// bits unsigned, a negative integer that fits 64 bits signed, or anything else
// (a fraction, an exponent, -0, or an integer beyond both ranges) as a double.
struct JsonNumber {
    enum class Kind : uint8_t { Unsigned, Negative, Float };
    Kind kind = Kind::Unsigned;
    uint64_t unsigned_value = 0;
    int64_t negative_value = 0;
    double float_value = 0.0;
};

class JsonReader {
public:
    explicit JsonReader(std::span<const uint8_t> text) : text_(text) {}

    // Skips JSON white space and returns the next byte without consuming it;
    // nothing at the end of the text.
    std::optional<uint8_t> peek();
    // The next byte after white space, which must start a value; fails with
    // "EOF while parsing a value" at the end of the text.
    JsonResult<uint8_t> peek_value();
    void bump() { ++pos_; }

    // A failure at the point reached, past everything consumed.
    JsonFailure fail_here(std::string text) const { return {std::move(text), pos_}; }
    // A failure at the byte that peek() returned.
    JsonFailure fail_at_peek(std::string text) const;

    // Each of these expects the current byte to start what it reads.
    JsonResult<std::string> read_string();
    JsonResult<JsonNumber> read_number();
    Status<JsonFailure> read_literal(std::string_view word);

    // Reads one whole value of any kind and discards it.
    Status<JsonFailure> skip_value();

    // Describes the value that starts at the current byte, as "invalid type"
    // messages name it ("null", "boolean `true`", "integer `1`", "string
    // \"x\"", "sequence", "map"), reading scalars whole and only the opening
    // bracket of a container.
    JsonResult<std::string> describe_value();

    // Container steps, called after the opening bracket was consumed, with
    // `first` true until the first element. True when another element (or
    // member, positioned at its key) follows, its comma consumed; false at the
    // closing bracket, which is left for the caller to consume.
    JsonResult<bool> next_element(bool& first);
    JsonResult<bool> next_member(bool& first);
    // The colon between a member's key and value.
    Status<JsonFailure> member_colon();
    // Closes an array that must hold no further element.
    Status<JsonFailure> end_fixed_array();
    // Only white space may follow the one value of the text.
    Status<JsonFailure> expect_end();

    // `failure.text` followed by " at line {} column {}" (line from 1,
    // column in bytes within the line).
    std::string message(const JsonFailure& failure) const;

private:
    JsonResult<bool> next_item(bool& first, uint8_t close, const char* eof_text,
                               const char* separator_text);
    JsonResult<std::span<const uint8_t>> scan_number();
    Status<JsonFailure> read_escape(std::string& out);
    JsonResult<uint16_t> read_hex4();

    std::span<const uint8_t> text_;
    size_t pos_ = 0;
};

// "integer `{}`" or "floating point `{}`", as messages name a number found.
std::string describe_number(const JsonNumber& number);

// "invalid type: {found}, expected {expected}" for the value at the reader's
// current byte; a failure of reading that value wins.
JsonFailure invalid_type_here(JsonReader& reader, std::string_view expected);

}  // namespace quillbramble
