#include "core/error.hpp"

namespace quillbramble {

void broken_invariant(const char* message) { throw BrokenInvariant(message); }

}  // namespace quillbramble
