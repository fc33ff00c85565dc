#include "backend/parameter_id.hpp"

#include <array>
#include <string>
#include <vector>

namespace quillbramble {
namespace {

int base32hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'v') return c - 'a' + 10;
    if (c >= 'A' && c <= 'V') return c - 'A' + 10;
    return -1;
}

// RFC 4648 base32hex without padding; nullopt when the text is not that.
std::optional<std::vector<uint8_t>> decode_base32hex(std::string_view text) {
    switch (text.size() % 8) {
        case 0: case 2: case 4: case 5: case 7: break;
        default: return std::nullopt;
    }
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int digit = base32hex_digit(c);
        if (digit < 0) return std::nullopt;
        acc = (acc << 5) | static_cast<uint32_t>(digit);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    if (acc != 0) return std::nullopt;  // the bits after the last whole byte
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 32 hex digits, the hyphenated form, that form in braces, or its URN.
std::optional<std::array<uint8_t, 16>> parse_uuid(std::string_view text) {
    if (text.size() == 45 && text.starts_with("urn:uuid:")) text.remove_prefix(9);
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    std::string digits;
    if (text.size() == 36) {
        for (size_t i = 0; i < text.size(); ++i) {
            const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
            if (hyphen_place != (text[i] == '-')) return std::nullopt;
            if (!hyphen_place) digits += text[i];
        }
    } else if (text.size() == 32) {
        digits = text;
    } else {
        return std::nullopt;
    }
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < 16; ++i) {
        const int hi = hex_digit(digits[2 * i]);
        const int lo = hex_digit(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return bytes;
}

// FNV-1a: nothing reads the folded value, it only has to be fixed.
uint64_t fold_uuid(const std::array<uint8_t, 16>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

}  // namespace

std::optional<ParameterId> ParameterId::parse(std::string_view text) {
    if (auto bytes = decode_base32hex(text); bytes && bytes->size() <= 8) {
        uint64_t v = 0;
        for (size_t i = bytes->size(); i-- > 0;) v = (v << 8) | (*bytes)[i];
        return ParameterId{v};
    }
    // A 32-digit UUID is also valid base32hex (of 20 bytes), so texts that
    // decode to more than 8 bytes are tried as UUIDs too.
    if (auto uuid = parse_uuid(text)) return ParameterId{fold_uuid(*uuid)};
    return std::nullopt;
}

}  // namespace quillbramble
