// The byte stream a weight file is decoded from: a source of bytes (an open
// file, in tests also memory) behind a fixed 8 KiB buffer, so that a file is
// decoded in one pass without ever being held whole in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

namespace quillbramble {

// Why a read stopped short: the end of the input (os_code 0) or an OS error.
struct ReadFailure {
    int os_code = 0;
    bool at_end() const { return os_code == 0; }
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads at most out.size() bytes; 0 means the end of the input.
    virtual std::expected<size_t, ReadFailure> read_some(std::span<uint8_t> out) = 0;
};

// An open file, read-only; closed when the source is destroyed.
class FileSource : public ByteSource {
public:
    // Fails with the errno of open(2), or EINVAL for a path holding a NUL.
    static std::expected<FileSource, int> open(const std::filesystem::path& path);

    FileSource(FileSource&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileSource& operator=(FileSource&&) = delete;
    FileSource(const FileSource&) = delete;  // one owner closes the descriptor
    ~FileSource() override;

    std::expected<size_t, ReadFailure> read_some(std::span<uint8_t> out) override;

private:
    explicit FileSource(int fd) : fd_(fd) {}
    int fd_;
};

class BufferedReader {
public:
    static constexpr size_t kCapacity = 8192;

    // Borrows `source` for the reader's lifetime.
    explicit BufferedReader(ByteSource& source) : source_(source) {}
    BufferedReader(const BufferedReader&) = delete;  // the buffer holds unread input

    // Fills `out` completely or fails.
    std::expected<void, ReadFailure> read_exact(std::span<uint8_t> out);
    // Appends `n` bytes to `out`, which grows only as bytes arrive, so a
    // length that the input cannot back never becomes an allocation.
    std::expected<void, ReadFailure> append(std::vector<uint8_t>& out, uint64_t n);

private:
    std::expected<void, ReadFailure> refill();

    ByteSource& source_;
    std::array<uint8_t, kCapacity> buffer_{};
    size_t pos_ = 0;
    size_t end_ = 0;
};

}  // namespace quillbramble
