// The byte flag table and the byte classes that the byte appenders count.
//
// The flag bits and the class codes are part of the model format: trained
// weights are bound to the columns they produce.
#pragma once

#include <array>
#include <cstdint>

namespace quillbramble {

// One value per byte: the sum of the flag bits below that apply to it.
using ByteFlagTable = std::array<uint8_t, 256>;

inline constexpr uint8_t kFlagWhitespace = 1;   // tab, LF, FF, CR, space; not VT
inline constexpr uint8_t kFlagUpper = 2;        // A to Z
inline constexpr uint8_t kFlagLower = 4;        // a to z
inline constexpr uint8_t kFlagDigit = 8;        // 0 to 9
inline constexpr uint8_t kFlagPunctuation = 16; // ASCII punctuation

// Builds the table; every byte outside printable ASCII and its white space
// (control bytes, 0x7F, every byte from 0x80) has no flags.
ByteFlagTable byte_flag_table();

enum class ByteClass : uint8_t {
    AsciiUpper = 0,
    AsciiLower = 1,
    AsciiAlpha = 2,
    AsciiDigit = 3,
    AsciiAlphanumeric = 4,
    AsciiWhitespace = 5,
    AsciiPunctuation = 6,
    Newline = 7,       // LF or CR
    OpenBracket = 8,   // ( [ {
    CloseBracket = 9,  // ) ] }
};

// True when `byte` belongs to `cls`, the flag bits read from `flags`.
bool byte_in_class(ByteClass cls, const ByteFlagTable& flags, uint8_t byte);

}  // namespace quillbramble
