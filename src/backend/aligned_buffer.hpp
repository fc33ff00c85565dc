// A heap byte buffer whose start is aligned to 16 bytes, so that tensor data
// copied into it can be read as floats or 64-bit numbers in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>

namespace quillbramble {

class AlignedBuffer {
public:
    static constexpr size_t kAlignment = 16;

    AlignedBuffer() = default;
    // `size` bytes, left uninitialised.
    explicit AlignedBuffer(size_t size)
        : data_(size == 0 ? nullptr
                          : static_cast<uint8_t*>(::operator new(size, std::align_val_t{kAlignment}))),
          size_(size) {}

    // Moving leaves the source empty.
    AlignedBuffer(AlignedBuffer&& other) noexcept
        : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    size_t size() const { return size_; }
    std::span<uint8_t> bytes() { return {data_.get(), size_}; }
    std::span<const uint8_t> bytes() const { return {data_.get(), size_}; }

    // The bytes as `T` values; the size must be a multiple of sizeof(T).
    template <class T>
    std::span<T> as() {
        return {reinterpret_cast<T*>(data_.get()), size_ / sizeof(T)};
    }
    template <class T>
    std::span<const T> as() const {
        return {reinterpret_cast<const T*>(data_.get()), size_ / sizeof(T)};
    }

private:
    struct Free {
        void operator()(uint8_t* p) const { ::operator delete(p, std::align_val_t{kAlignment}); }
    };
    std::unique_ptr<uint8_t[], Free> data_;
    size_t size_ = 0;
};

}  // namespace quillbramble
