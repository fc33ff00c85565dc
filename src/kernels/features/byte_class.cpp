/*
 * Builds the per-byte flag table and answers byte-class questions from it, except the newline and
 * bracket classes, which test the byte itself.
 */
#include "kernels/features/byte_class.hpp"

#include <cstddef>

namespace quillbramble {

ByteFlagTable byte_flag_table() {
    ByteFlagTable flags{};
    for (size_t b = 0; b < flags.size(); ++b) {
        uint8_t f = 0;
        // Each byte gets at most one flag; the five white-space bytes leave out vertical tab, and
        // bytes from 0x80 up and the other control bytes get none.
        if (b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20) f = kFlagWhitespace;
        else if (b >= 'A' && b <= 'Z') f = kFlagUpper;
        else if (b >= 'a' && b <= 'z') f = kFlagLower;
        else if (b >= '0' && b <= '9') f = kFlagDigit;
        else if (b >= 0x21 && b <= 0x7E) f = kFlagPunctuation;  // printable, not alphanumeric
        flags[b] = f;
    }
    return flags;
}

bool byte_in_class(ByteClass cls, const ByteFlagTable& flags, uint8_t byte) {
    const uint8_t f = flags[byte];
    switch (cls) {
        case ByteClass::AsciiUpper: return (f & kFlagUpper) != 0;
        case ByteClass::AsciiLower: return (f & kFlagLower) != 0;
        // Combined classes accept any of their flags, so 'q' is alphanumeric through kFlagLower.
        case ByteClass::AsciiAlpha: return (f & (kFlagUpper | kFlagLower)) != 0;
        case ByteClass::AsciiDigit: return (f & kFlagDigit) != 0;
        case ByteClass::AsciiAlphanumeric: return (f & (kFlagUpper | kFlagLower | kFlagDigit)) != 0;
        case ByteClass::AsciiWhitespace: return (f & kFlagWhitespace) != 0;
        case ByteClass::AsciiPunctuation: return (f & kFlagPunctuation) != 0;
        case ByteClass::Newline: return byte == 0x0A || byte == 0x0D;
        case ByteClass::OpenBracket: return byte == '(' || byte == '[' || byte == '{';
        case ByteClass::CloseBracket: return byte == ')' || byte == ']' || byte == '}';
    }
    // Reached only when cls holds a value outside the enumerators.
    return false;
}

}  // namespace quillbramble
