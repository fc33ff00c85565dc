// What every fuzz target shares: the entry point libFuzzer and the replay
// main call, and the abort that turns a broken promise into a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace quillbramble::fuzz {

// Reports `what` and aborts, so that libFuzzer keeps the input and the
// replay run fails.
[[noreturn]] inline void broken(std::string_view what) {
    std::fprintf(stderr, "broken promise: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void require(bool holds, std::string_view what) {
    if (!holds) broken(what);
}

}  // namespace quillbramble::fuzz
