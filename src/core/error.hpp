// Error values and broken invariants.
//
// Every operation that can fail returns std::expected<T, SomeError>, where
// SomeError is a small type holding one message. Each layer wraps the error
// of the layer below with its own prefix. Broken invariants are different:
// they are programming or platform faults (an offset beyond 32 bits, a view
// leaving its parent) and are thrown as BrokenInvariant, caught only at the
// Python boundary.
#pragma once

#include <expected>
#include <stdexcept>
#include <string>
#include <utility>

namespace quillbramble {

// The shape shared by every one-message error of the system. A concrete
// error derives from it so that the types stay distinct in signatures.
struct MessageError {
    std::string message;

    MessageError() = default;
    explicit MessageError(std::string msg) : message(std::move(msg)) {}
    friend bool operator==(const MessageError&, const MessageError&) = default;
};

// The error of feature extraction; displays as exactly its message.
struct FeatureError : MessageError {
    using MessageError::MessageError;
};

// The error of scoring; displays as exactly its message.
struct PredictError : MessageError {
    using MessageError::MessageError;
};

// Success or an error value.
template <class E>
using Status = std::expected<void, E>;

// A broken internal invariant. Never an expected outcome of any input the
// system checks; it ends the current call with its message.
class BrokenInvariant : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void broken_invariant(const char* message);

// The system's description of an OS error code, then " (os error N)":
// "No such file or directory (os error 2)".
std::string os_error_text(int code);

}  // namespace quillbramble
