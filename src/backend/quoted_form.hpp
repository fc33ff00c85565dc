// Texts shown inside other texts: the quoted form, and the UTF-8 checks whose
// findings the decoder's messages report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillbramble {

// A double quote, the text with backslash, double quote, tab, line feed,
// carriage return and NUL escaped as \\ \" \t \n \r \0, every other
// unprintable or Grapheme_Extend character as \u{hex}, and a double quote.
// Bytes that are not UTF-8 are shown as U+FFFD.
std::string quoted_form(std::string_view text);

// Where the first malformed UTF-8 sequence starts, and how many bytes of it
// are certainly invalid; no error_len when the input ends inside a character.
struct Utf8Fault {
    size_t valid_up_to = 0;
    std::optional<size_t> error_len;
};

std::optional<Utf8Fault> first_utf8_fault(std::span<const uint8_t> bytes);

// "invalid utf-8 sequence of {} bytes from index {}" or
// "incomplete utf-8 byte sequence from index {}".
std::string describe_utf8_fault(const Utf8Fault& fault);

// The bytes as text, each maximal malformed sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const uint8_t> bytes);

}  // namespace quillbramble
