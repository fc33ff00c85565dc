/*
 * Opens a weight file read-only and feeds its bytes to the decoder through a fixed buffer.
 * FileSource retries reads and opens cut short by signals. BufferedReader copies from its buffer
 * and calls refill only once pos_ reaches end_. refill turns a zero-byte read into a failure with
 * os_code 0, so callers see the end of input as at_end().
 */
#include "backend/buffered_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillbramble {

std::expected<FileSource, int> FileSource::open(const std::filesystem::path& path) {
    // The system call would stop at the NUL and open another file than the
    // one named.
    if (path.native().find('\0') != std::string::npos) return std::unexpected(EINVAL);
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of processes started by exec, and an open interrupted
        // by a signal (EINTR) is tried again.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(errno);
    return FileSource(fd);
}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<size_t, ReadFailure> FileSource::read_some(std::span<uint8_t> out) {
    for (;;) {
        const ssize_t n = ::read(fd_, out.data(), out.size());
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return std::unexpected(ReadFailure{errno});
    }
}

std::expected<void, ReadFailure> BufferedReader::refill() {
    auto n = source_.read_some(buffer_);
    if (!n) return std::unexpected(n.error());
    // An empty read ends the input. pos_ and end_ are left alone, so the buffer still counts as
    // drained.
    if (*n == 0) return std::unexpected(ReadFailure{});
    pos_ = 0;
    end_ = *n;
    return {};
}

std::expected<void, ReadFailure> BufferedReader::read_exact(std::span<uint8_t> out) {
    while (!out.empty()) {
        if (pos_ == end_) {
            if (auto r = refill(); !r) return r;
        }
        const size_t n = std::min(out.size(), end_ - pos_);
        std::memcpy(out.data(), buffer_.data() + pos_, n);
        pos_ += n;
        out = out.subspan(n);
    }
    return {};
}

std::expected<void, ReadFailure> BufferedReader::append(std::vector<uint8_t>& out, uint64_t n) {
    while (n > 0) {
        if (pos_ == end_) {
            if (auto r = refill(); !r) return r;
        }
        // The minimum is taken in 64 bits before narrowing. end_ - pos_ is at most kCapacity, so
        // `take` always fits size_t even when n does not.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(n, end_ - pos_));
        out.insert(out.end(), buffer_.begin() + static_cast<ptrdiff_t>(pos_),
                   buffer_.begin() + static_cast<ptrdiff_t>(pos_ + take));
        pos_ += take;
        n -= take;
    }
    return {};
}

}  // namespace quillbramble
