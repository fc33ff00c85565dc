/*
 * Raises broken invariants as BrokenInvariant exceptions and formats OS error codes with their
 * system description.
 */
#include "core/error.hpp"

#include <system_error>

namespace quillbramble {

void broken_invariant(const char* message) { throw BrokenInvariant(message); }

std::string os_error_text(int code) {
    return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace quillbramble
