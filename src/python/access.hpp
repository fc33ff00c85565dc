// Per-object access flag: any number of shared holders, or one exclusive
// holder. A request that conflicts with access already held is refused with
// RuntimeError; the module's own operations never run Python code while they
// hold exclusive access, so they never conflict with one another.
#pragma once

#include "python/boundary.hpp"

namespace quillbramble::python {

class BorrowFlag {
public:
    // Holds shared access for its lifetime.
    class Shared {
    public:
        explicit Shared(BorrowFlag& flag) : flag_(flag) {
            if (flag_.state_ == kExclusive) raise(PyExc_RuntimeError, "Already mutably borrowed");
            ++flag_.state_;
        }
        ~Shared() { --flag_.state_; }
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;

    private:
        BorrowFlag& flag_;
    };

    // Holds exclusive access for its lifetime.
    class Exclusive {
    public:
        explicit Exclusive(BorrowFlag& flag) : flag_(flag) {
            if (flag_.state_ != 0) raise(PyExc_RuntimeError, "Already borrowed");
            flag_.state_ = kExclusive;
        }
        ~Exclusive() { flag_.state_ = 0; }
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;

    private:
        BorrowFlag& flag_;
    };

private:
    static constexpr long kExclusive = -1;
    long state_ = 0;  // number of shared holders, or kExclusive
};

}  // namespace quillbramble::python
