/*
 * Opens a terminal device by path and exchanges raw bytes with its far end. The descriptor is
 * non-blocking, so both directions use poll to wait for room or data.
 */
#include "tests/support/wire.h"

#if !defined(_WIN32)

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace talvero::test {

Wire::Wire(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}

Wire::~Wire()
{
    if (fd_ >= 0) ::close(fd_);
}

void Wire::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        // A full line is no failure: wait up to 100 ms for room and try again, with no overall
        // limit.
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        ASSERT_GT(n, 0) << std::strerror(errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string Wire::read(std::size_t count, std::chrono::milliseconds timeout, int* reads)
{
    using Clock = std::chrono::steady_clock;
    std::string got;
    const auto deadline = Clock::now() + timeout;
    while (got.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        // A time-out, a poll error or a hang-up with no data left ends the read, and the caller
        // gets fewer than count bytes.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0 || !(p.revents & POLLIN)) break;
        char buf[65536];
        // Never asks for more than is missing: with count 10 and 7 received it reads at most 3,
        // leaving later bytes for the next call.
        const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - got.size()));
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        if (reads) ++*reads;
    }
    return got;
}

}  // namespace talvero::test

#endif
