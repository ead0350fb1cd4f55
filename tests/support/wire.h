#pragma once
// The program's end of the line, played by a test: the slave side of the simulated module's
// pseudo-terminal, opened like a serial port.

#if !defined(_WIN32)

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace talvero::test {

using namespace std::chrono_literals;

class Wire {
public:
    explicit Wire(const std::string& path);
    ~Wire();
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    int fd() const { return fd_; }

    // All of the bytes, waiting for room on the line (a failed write fails the test).
    void send(std::string_view bytes);
    // Reads until count bytes have come or the time-out passes; reads, if given, counts the
    // reads that brought something.
    std::string read(std::size_t count, std::chrono::milliseconds timeout = 10s, int* reads = nullptr);

private:
    int fd_;
};

}  // namespace talvero::test

#endif
