// A streaming MessagePack pull decoder: the weight-file records read values
// one marker at a time, so a file is never turned into an object tree.
//
// The decoder holds the stream, one scratch buffer that receives the bytes of
// every str and bin in turn, the nesting budget, and at most one marker read
// ahead. Its failures carry the messages the weight-file reader reports.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/buffered_reader.hpp"
#include "backend/weight_file.hpp"

namespace quillbramble::msgpack {

bool is_unsigned_int(uint8_t m);  // positive fixint, uint 8 to 64
bool is_signed_int(uint8_t m);    // negative fixint, int 8 to 64
bool is_str(uint8_t m);
bool is_bin(uint8_t m);
bool is_array(uint8_t m);
bool is_map(uint8_t m);
inline constexpr uint8_t kNil = 0xc0;
inline constexpr uint8_t kReserved = 0xc1;

// Any MessagePack integer: the sign and the magnitude.
struct Integer {
    bool negative = false;
    uint64_t magnitude = 0;
    std::string decimal() const;
};

// "invalid type: {found}, expected {expected}", and the other refusals.
DecodeError invalid_type(std::string_view found, std::string_view expected);
DecodeError invalid_value(std::string_view found, std::string_view expected);
DecodeError invalid_length(uint64_t length, std::string_view expected);
DecodeError wrong_marker(uint8_t marker);
std::string integer_found(const Integer& value);

class Decoder {
public:
    // Every decoding starts with this budget; entering a container takes one.
    static constexpr int kDepthBudget = 1024;

    // Borrows `reader` for the decoder's lifetime.
    explicit Decoder(BufferedReader& reader);
    Decoder(const Decoder&) = delete;  // it owns the read-ahead of a shared stream

    // The first byte of the next value or key.
    Decoded<uint8_t> read_marker();
    // The same byte without consuming it.
    Decoded<uint8_t> peek_marker();

    // The length that follows (or is part of) a str, bin, array, map or ext marker.
    Decoded<uint64_t> read_length(uint8_t marker);
    // The value of an integer marker.
    Decoded<Integer> read_integer(uint8_t marker);
    // `n` bytes of a str or bin into the scratch buffer; valid until the next read.
    Decoded<std::span<const uint8_t>> read_payload(uint64_t n);
    // The payload of a str marker, which must be UTF-8.
    Decoded<std::string_view> read_text_payload(uint8_t marker);

    // Takes one level of the nesting budget, or fails with "depth limit exceeded".
    Status<DecodeError> enter();
    void leave() { ++budget_; }

    // Reads one whole value and drops it.
    Status<DecodeError> skip_value();
    // Names the value that starts with `marker`, as a refusal shows it,
    // reading what the name needs (the number, the text).
    Decoded<std::string> describe_found(uint8_t marker);

private:
    Decoded<uint64_t> read_be(size_t width);
    Status<DecodeError> skip_rest(uint8_t marker);

    BufferedReader& reader_;
    std::vector<uint8_t> scratch_;
    int budget_ = kDepthBudget;
    std::optional<uint8_t> peeked_;
};

}  // namespace quillbramble::msgpack
