// Byte offsets and character offsets of one text, converted for a whole
// span list at once.
//
// The engine works in UTF-8 byte offsets; Python indexes a str by code
// point. Each call sorts the distinct offsets it needs and walks the text
// once, however many spans there are, so no span costs a scan of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace quillbramble::python {

enum class OffsetUnit { Byte, Char };

class OffsetMap {
public:
    // Maps every value of `offsets` (any order, repeats allowed), counted in
    // `from` units, to the other unit. `text` must be valid UTF-8. Fails with
    // the smallest offset that is no character boundary of the text: for
    // bytes, one inside a character or beyond the end; for characters, one
    // beyond the end.
    static std::expected<OffsetMap, uint64_t> build(std::string_view text,
                                                    std::vector<uint64_t> offsets,
                                                    OffsetUnit from);

    // The converted value of `offset`, which must be one of those given.
    uint64_t at(uint64_t offset) const;

private:
    std::vector<uint64_t> from_;  // sorted, distinct
    std::vector<uint64_t> to_;    // to_[i] is the conversion of from_[i]
};

}  // namespace quillbramble::python
