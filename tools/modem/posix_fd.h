#pragma once
// A descriptor the module owns, and what it throws when a system call fails.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace talvero::sim::detail {

inline std::system_error os_error(const char* what)
{
    return std::system_error(errno, std::generic_category(), what);
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept
    {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Adds descriptor flags (FD_CLOEXEC) and status flags (O_NONBLOCK). Throws std::system_error.
inline void set_flags(int fd, int fd_flags, int status_flags)
{
    if (fd_flags && fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | fd_flags) < 0) throw os_error("fcntl");
    if (status_flags && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | status_flags) < 0) throw os_error("fcntl");
}

}  // namespace talvero::sim::detail
