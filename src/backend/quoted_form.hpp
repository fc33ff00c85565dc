// Texts shown inside other texts: the quoted form, the wording of a UTF-8
// fault, and the lossy reading of bytes that should have been UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/text.hpp"

namespace quillbramble {

// A double quote, the text with backslash, double quote, tab, line feed,
// carriage return and NUL escaped as \\ \" \t \n \r \0, every other
// unprintable or Grapheme_Extend character as \u{hex}, and a double quote.
// Bytes that are not UTF-8 are shown as U+FFFD.
std::string quoted_form(std::string_view text);

// "invalid utf-8 sequence of {} bytes from index {}" or
// "incomplete utf-8 byte sequence from index {}".
std::string describe_utf8_fault(const Utf8Fault& fault);

// The bytes as text, each maximal malformed sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const uint8_t> bytes);

// A float as messages name it: shortest round-trip decimal digits laid out
// without an exponent, ".0" on whole numbers; "inf", "-inf" and "NaN".
std::string float_text(double value);

}  // namespace quillbramble
