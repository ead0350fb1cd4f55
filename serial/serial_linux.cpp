// POSIX serial backend: termios for the line settings, poll() on the device together with
// an eventfd so that close() from any thread wakes a blocked read or write at once.

#include "serial/serial_port.h"

#include "serial/hang_up.h"
#include "serial/open_failure.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace talvero::serial {
namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(int err)
{
    return std::strerror(err);
}

// The exclusive flag belongs to the device, not to our descriptor: a pseudo-terminal whose
// other side stays open, or a built-in UART, keeps it after the close, and then refuses
// every later open but root's, our own reconnect included. Exclusivity must last exactly
// as long as the connection. A device already gone may refuse the call; that is harmless.
void release_exclusive(int fd)
{
    [[maybe_unused]] const int rc = ::ioctl(fd, TIOCNXCL);
}

// The termios constant of each of kLineRates (serial_linux_test opens every one).
speed_t speed_for(std::uint32_t baud, bool& ok)
{
    struct Entry {
        std::uint32_t baud;
        speed_t speed;
    };
    static constexpr Entry table[] = {
        {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
        {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto& e : table) {
        if (e.baud == baud) {
            ok = true;
            return e.speed;
        }
    }
    ok = false;
    return B0;
}

class PosixSerialPort final : public SerialPort {
public:
    // owns_exclusive: the exclusive flag was set by this open (not already on the device,
    // which root may still open), so this port clears it again at its close.
    PosixSerialPort(int fd, int wake_fd, bool owns_exclusive)
        : fd_(fd), wake_fd_(wake_fd), owns_exclusive_(owns_exclusive)
    {
    }

    ~PosixSerialPort() override { close(); }

    ReadResult read(std::size_t max_bytes, ReadWindow window) override
    {
        const auto start = Clock::now();
        const auto deadline = start + window.timeout;
        ReadResult result;
        Use use(*this);
        if (!use.ok()) {
            return {ReadStatus::closed, {}, "The port is closed"};
        }
        char buf[4096];
        std::optional<Clock::time_point> last_byte;
        HangUpDetector hang_up;
        while (result.bytes.size() < max_bytes) {
            const auto now = Clock::now();
            auto until = deadline;
            if (last_byte) {
                until = std::min(deadline, *last_byte + window.idle_gap);
            }
            if (now >= until) {
                break;
            }
            const int wait_ms =
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
            // After a read that found nothing on a ready line, leave the line a moment to
            // whoever took the bytes, then only look: a line not ready now proves the race.
            const bool look_only = hang_up.lost_a_race();
            if (look_only) {
                pollfd wake{wake_fd_, POLLIN, 0};
                if (::poll(&wake, 1, HangUpDetector::kRacePauseMs) > 0) {
                    return closed_keeping(std::move(result));
                }
            }
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
            const int rc = ::poll(fds, 2, look_only ? 0 : wait_ms);
            if (rc < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return fail_keeping(std::move(result), errno_text(errno));
            }
            if (fds[1].revents != 0) {
                return closed_keeping(std::move(result));  // hand on what has arrived
            }
            if (rc == 0) {
                if (look_only) hang_up.line_quiet();
                continue;  // the loop head decides whether the window or the gap is over
            }
            const std::size_t want = std::min(sizeof buf, max_bytes - result.bytes.size());
            const ssize_t n = ::read(fd_, buf, want);
            const int err = errno;
            if (auto lost = hang_up.after_read(fds[0].revents, n, err)) {
                return fail_keeping(std::move(result), *lost);
            }
            if (n > 0) {
                result.bytes.append(buf, static_cast<std::size_t>(n));
                last_byte = Clock::now();
            }
        }
        return result;
    }

    WriteResult write(std::span<const char> data) override
    {
        Use use(*this);
        if (!use.ok()) {
            return {WriteStatus::closed, "The port is closed"};
        }
        std::lock_guard write_lock(write_mutex_);
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno != EAGAIN) {
                return {WriteStatus::failed, errno_text(errno)};
            }
            // The driver's buffer is full: wait for room, or for close().
            pollfd fds[2] = {{fd_, POLLOUT, 0}, {wake_fd_, POLLIN, 0}};
            const int rc = ::poll(fds, 2, -1);
            if (rc < 0 && errno != EINTR) {
                return {WriteStatus::failed, errno_text(errno)};
            }
            if (fds[1].revents != 0) {
                return {WriteStatus::closed, "The port was closed during the write"};
            }
            if ((fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLOUT)) {
                return {WriteStatus::failed, "The device hung up"};
            }
        }
        return {};
    }

    bool is_open() const override
    {
        std::lock_guard lock(mutex_);
        return !closed_;
    }

    void close() override
    {
        std::unique_lock lock(mutex_);
        if (closed_) {
            return;
        }
        closed_ = true;
        const std::uint64_t one = 1;
        // Wakes every poll() on this port; the counter stays set so later polls see it too.
        [[maybe_unused]] const ssize_t w = ::write(wake_fd_, &one, sizeof one);
        // Reads and writes in progress leave at once once woken; the descriptor is released
        // only after the last of them, so nobody touches a number the OS may reuse.
        idle_.wait(lock, [this] { return users_ == 0; });
        if (owns_exclusive_) release_exclusive(fd_);
        ::close(fd_);
        ::close(wake_fd_);
        fd_ = -1;
        wake_fd_ = -1;
    }

private:
    // Marks one read or write as inside the descriptor for its whole duration.
    class Use {
    public:
        explicit Use(PosixSerialPort& port) : port_(port)
        {
            std::lock_guard lock(port_.mutex_);
            ok_ = !port_.closed_;
            if (ok_) {
                ++port_.users_;
            }
        }
        ~Use()
        {
            if (!ok_) {
                return;
            }
            std::lock_guard lock(port_.mutex_);
            if (--port_.users_ == 0) {
                port_.idle_.notify_all();
            }
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        bool ok() const { return ok_; }

    private:
        PosixSerialPort& port_;
        bool ok_ = false;
    };

    // Bytes that arrived before a failure are handed on first; the failure then shows at
    // the next read, which meets the same condition at once.
    static ReadResult fail_keeping(ReadResult partial, std::string error)
    {
        if (!partial.bytes.empty()) {
            return partial;
        }
        return {ReadStatus::failed, {}, std::move(error)};
    }

    // close() woke the read: what had arrived goes with it.
    static ReadResult closed_keeping(ReadResult partial)
    {
        partial.status = ReadStatus::closed;
        partial.error = "The port was closed during the read";
        return partial;
    }

    int fd_;
    int wake_fd_;
    bool owns_exclusive_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    int users_ = 0;
    bool closed_ = false;
    std::mutex write_mutex_;
};

}  // namespace

OpenResult open_serial_port(const std::string& name, std::uint32_t baud)
{
    bool baud_ok = false;
    const speed_t speed = speed_for(baud, baud_ok);
    if (!baud_ok) {
        return {nullptr, "Could not open " + name + ": unsupported baud rate " + std::to_string(baud), {}};
    }
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return {nullptr, "Could not open " + name + ": " + errno_text(err), open_failure_facts(name, err)};
    }
    bool exclusive = false;
    auto fail = [&](const char* what) {
        const int err = errno;
        if (exclusive) release_exclusive(fd);
        ::close(fd);
        return OpenResult{nullptr, "Could not open " + name + ": " + what + ": " + errno_text(err), {}};
    };
    if (!::isatty(fd)) {
        errno = ENOTTY;
        return fail("not a serial device");
    }
    // Keeps a second program (or a second Connect) from opening the same line. Root opens
    // a device that another program holds exclusively; that flag is not ours to clear.
    int held_already = 0;
    if (::ioctl(fd, TIOCGEXCL, &held_already) != 0) held_already = 0;
    if (::ioctl(fd, TIOCEXCL) != 0) {
        return fail("exclusive access");
    }
    exclusive = held_already == 0;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return fail("reading the line settings");
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) {
        return fail("setting the baud rate");
    }
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        return fail("applying the line settings");
    }
    // A pseudo-terminal has no modem-control lines; that is not an error.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL && errno != ENOTSUP) {
        return fail("asserting DTR and RTS");
    }
    ::tcflush(fd, TCIFLUSH);
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        return fail("creating the wake-up descriptor");
    }
    return {std::make_shared<PosixSerialPort>(fd, wake, exclusive), {}, {}};
}

std::vector<Holder> sharing_with(const std::string& name)
{
    return other_holders(name);
}

bool may_come_back(const std::string& name)
{
    return name.rfind("/dev/pts/", 0) != 0;
}

std::optional<std::string> device_identity(const std::string& name)
{
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
    // The inode tells two pseudo-terminals (or two nodes udev made) apart where the device
    // number alone may be reused.
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_rdev);
}

}  // namespace talvero::serial
