/*
 * Creates a pseudo-terminal pair, plays the device on its master side, and can run a competing
 * reader on the slave side. The constructor either leaves a usable master or resets it to -1,
 * which is what the skip check looks at. Reads and hang-up checks poll in a loop against a
 * steady-clock deadline. The competing reader works on a duplicate of the kept slave, so it needs
 * a pair built with keep_slave.
 */
#include "tests/support/pty.h"

#if !defined(_WIN32)

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace talvero::test {

Pty::Pty(bool keep_slave)
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return;
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        ::close(master_);
        master_ = -1;
        return;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        ::close(master_);
        master_ = -1;
        return;
    }
    slave_ = name;
    termios tio{};
    ::tcgetattr(master_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master_, TCSANOW, &tio);
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of programs it executes.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0) {
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        if (keep_slave)
            keep_slave_ = slave;
        else
            ::close(slave);
    }
}

Pty::~Pty()
{
    if (keep_slave_ >= 0) ::close(keep_slave_);
    if (master_ >= 0) ::close(master_);
}

int Pty::duplicate_slave() const
{
    return keep_slave_ >= 0 ? ::fcntl(keep_slave_, F_DUPFD_CLOEXEC, 0) : -1;
}

void Pty::write(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so done marks where the next one starts; an
        // interrupted or would-block write is retried, any other error drops the rest.
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            return;
    }
}

std::string Pty::read(std::size_t min_bytes, std::chrono::milliseconds timeout)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < min_bytes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        // Bytes still buffered after a hang-up arrive with POLLIN set and are drained first; a
        // fruitless read without POLLIN ends the wait early with what has come.
        if (n > 0)
            out.append(buf, static_cast<std::size_t>(n));
        else if (n <= 0 && !(p.revents & POLLIN))
            break;
    }
    return out;
}

bool Pty::peer_closed(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // POLLHUP is reported without being asked for. On Linux it also shows while no slave is
        // open after an earlier close, so call this once the program has opened the port.
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && (p.revents & POLLHUP)) return true;
    }
    return false;
}

void Pty::hang_up()
{
    if (keep_slave_ >= 0) ::close(keep_slave_);
    // Both descriptors become -1 so that the destructor does not close them again.
    keep_slave_ = -1;
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

SecondReader::SecondReader(const Pty& pty) : fd_(pty.duplicate_slave())
{
    if (fd_ < 0) return;
    thread_ = std::thread([this] {
        char buf[4096];
        while (!stop_.load()) {
            pollfd p{fd_, POLLIN, 0};
            // The short time-out bounds how long a stop request goes unnoticed, and so how long
            // the destructor waits in join.
            if (::poll(&p, 1, 5) <= 0) continue;
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                taken_.fetch_add(static_cast<std::size_t>(n));
            } else if (p.revents & (POLLHUP | POLLERR)) {
                hung_up_ = true;
                return;
            }
        }
    });
}

SecondReader::~SecondReader()
{
    // Stop, join, then close: closing first could leave the thread polling a descriptor number
    // already reused elsewhere.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

void require(const Pty& pty)
{
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal available here";
}

}  // namespace talvero::test

#endif
