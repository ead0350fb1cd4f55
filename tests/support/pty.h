#pragma once
// A pseudo-terminal whose far end the test plays, as the device, and another program reading
// the same device.

#if !defined(_WIN32)

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

namespace talvero::test {

using namespace std::chrono_literals;

// A pseudo-terminal pair; the test writes and reads the master side as the device.
class Pty {
public:
    // Raw on both sides; ok() is false where ptys are unavailable. With keep_slave the
    // line stays up while the program has it closed (between Disconnect and Connect);
    // without it, the test sees the hang-up when the program closes the port.
    explicit Pty(bool keep_slave = true);
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& slave_path() const { return slave_; }
    int master() const { return master_; }
    // A second descriptor on the device side (a dup of the kept one, so it predates the
    // program's exclusive open and works for any user), for playing another process that
    // reads the same device. -1 without keep_slave. The caller closes it.
    int duplicate_slave() const;

    void write(const std::string& bytes);
    // Whatever the program wrote, waiting up to timeout for at least min_bytes in all.
    std::string read(std::size_t min_bytes, std::chrono::milliseconds timeout = 2s);
    void hang_up();  // closes the master: the program's side sees the line drop
    // True once the program's side has closed the line (only without keep_slave).
    bool peer_closed(std::chrono::milliseconds timeout);

private:
    int master_ = -1;
    int keep_slave_ = -1;  // keeps the line up until the program opens it
    std::string slave_;
};

// Another program reading the same device, as ModemManager does when it probes a newly
// attached modem: on a thread of its own it takes whatever bytes it can get first, from a
// descriptor of its own, until destroyed or the line hangs up.
class SecondReader {
public:
    explicit SecondReader(const Pty& pty);
    ~SecondReader();
    SecondReader(const SecondReader&) = delete;
    SecondReader& operator=(const SecondReader&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::size_t bytes_taken() const { return taken_.load(); }
    bool saw_hang_up() const { return hung_up_.load(); }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> taken_{0};
    std::atomic<bool> hung_up_{false};
    std::thread thread_;
};

// Skips the test (run it in TALVERO_SET_UP) where no pseudo-terminal could be had.
void require(const Pty& pty);

}  // namespace talvero::test

#endif
