#include "python/offset_map.hpp"

#include <algorithm>

#include "core/error.hpp"

namespace quillbramble::python {
namespace {

// The UTF-8 length of the character whose lead byte is `lead`.
uint64_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

}  // namespace

std::expected<OffsetMap, uint64_t> OffsetMap::build(std::string_view text,
                                                    std::vector<uint64_t> offsets,
                                                    OffsetUnit from) {
    std::ranges::sort(offsets);
    offsets.erase(std::ranges::unique(offsets).begin(), offsets.end());
    OffsetMap map;
    map.to_.reserve(offsets.size());
    uint64_t byte = 0;
    uint64_t chars = 0;
    const auto key = [&] { return from == OffsetUnit::Byte ? byte : chars; };
    const auto record = [&] { map.to_.push_back(from == OffsetUnit::Byte ? chars : byte); };
    size_t next = 0;
    while (next < offsets.size() && byte < text.size()) {
        // Offsets are taken in ascending order, so one inside a character is
        // never matched and holds back every larger one.
        while (next < offsets.size() && offsets[next] == key()) {
            record();
            ++next;
        }
        byte += utf8_length(static_cast<unsigned char>(text[byte]));
        ++chars;
    }
    // Past the last character only the end of the text itself is left.
    if (next < offsets.size() && offsets[next] == key()) {
        record();
        ++next;
    }
    if (next < offsets.size()) return std::unexpected(offsets[next]);
    map.from_ = std::move(offsets);
    return map;
}

uint64_t OffsetMap::at(uint64_t offset) const {
    const auto found = std::ranges::lower_bound(from_, offset);
    if (found == from_.end() || *found != offset) broken_invariant("offset was not mapped");
    return to_[static_cast<size_t>(found - from_.begin())];
}

}  // namespace quillbramble::python
