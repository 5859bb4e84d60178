#pragma once

// An open file descriptor, closed on every way out.

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace sys {

class TDescriptor {
public:
    explicit TDescriptor(int fd = -1)
        : fd_(fd) {}
    ~TDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    TDescriptor(TDescriptor&& other) noexcept
        : fd_(other.Release()) {}
    TDescriptor& operator=(TDescriptor&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    // Closes now, so that its error can be reported: 0 or the error.
    int Close() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

} // namespace sys
