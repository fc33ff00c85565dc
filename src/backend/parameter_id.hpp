// The identifier a parameter record's "id" text stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillbramble {

struct ParameterId {
    uint64_t value = 0;

    // Unpadded base32hex of at most 8 bytes (read little-endian), or a UUID
    // in one of its four text forms (folded into 64 bits). nullopt for any
    // other text.
    static std::optional<ParameterId> parse(std::string_view text);
};

}  // namespace quillbramble
