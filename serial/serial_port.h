#pragma once
// The project's own serial-port facility: one small interface, one backend per OS
// (serial_linux.cpp, serial_windows.cpp), chosen by CMake.
//
// Concurrency contract, for one open port:
//  - One thread may be inside read() at a time (the connection's reader).
//  - Any number of threads may call write(); each write is whole (writes are serialised,
//    so the bytes of two command lines never interleave). A read and a write may overlap.
//  - close() may be called from any thread, any number of times. It wakes a read or a
//    write in progress at once; when close() returns, the OS handle has been released
//    and no thread touches it again.
//  - A read or write begun after close() ends at once as closed, with a description; one
//    in progress when close() is called ends as closed too (a read with what it had).
//  - A hang-up (device removed, far end of a pseudo-terminal closed) is a failed read
//    with the system's description, and so is every read after it. The port stays
//    "open" (is_open() is true) until close(): only the operator's Disconnect or the
//    window closing ends the connection.
//  - Another process reading the same device (ModemManager probing a new modem) may take
//    bytes before this port sees them. Those bytes are lost to us, but the read does not
//    fail: it goes on waiting for what comes next.
//
// A SerialPort object must outlive every call into it; callers share it through
// std::shared_ptr so a reader and the workers keep it alive while they use it.

#include "serial/open_failure.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace talvero::serial {

// How a read ended. Only `failed` says anything about the line: `closed` is this program's
// own doing (close(), on Disconnect or when the window closes), before or during the read.
enum class ReadStatus {
    data,    // the window ended: bytes holds what arrived, possibly nothing
    closed,  // close() was called: bytes holds what arrived before it
    failed,  // the device or the system failed the read: error holds the system's text
};

struct ReadResult {
    ReadStatus status = ReadStatus::data;
    std::string bytes;  // raw bytes received
    std::string error;  // with failed, the system's description; with closed, what we did
};

// How a write ended: all of it written, stopped by close(), or failed by the device.
enum class WriteStatus { written, closed, failed };

struct WriteResult {
    WriteStatus status = WriteStatus::written;
    std::string error;  // unless written: the description, to show after "Failed to send: "
};

struct ReadWindow {
    // Longest time one read may take.
    std::chrono::milliseconds timeout{500};
    // Once something has arrived, the read returns when the line has been quiet this long;
    // 0 returns with the first bytes the driver hands over (on Windows, whose driver can
    // only time a gap, once the line has been quiet for 1 ms).
    std::chrono::milliseconds idle_gap{20};
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Reads up to max_bytes: returns when max_bytes have arrived, when at least one byte
    // arrived and the line was then quiet for window.idle_gap, or when window.timeout has
    // passed since the call began (possibly with nothing). Returns early as closed, with
    // what it has, when close() is called.
    virtual ReadResult read(std::size_t max_bytes, ReadWindow window) = 0;

    // Writes all of data, however long that takes; only close() or a device error stop it.
    virtual WriteResult write(std::span<const char> data) = 0;

    virtual bool is_open() const = 0;

    // Releases the device. Never fails in a way the caller has to handle.
    virtual void close() = 0;
};

struct OpenResult {
    std::shared_ptr<SerialPort> port;  // null on failure
    std::string error;                 // the failure's description
    OpenFailure failure;               // what else the system tells about it
};

// The other programs that have the device open too, as far as they can be seen (root opens a
// device another program holds exclusively): what they read never reaches our port, and what
// they write reaches the device as well. Linux reads /proc, a few milliseconds' work, so only
// the operator's Connect asks; elsewhere nobody can be seen.
std::vector<Holder> sharing_with(const std::string& name);

// What the system says the device behind name is now (Linux: the device node a path leads
// to, followed through links; Windows: the device a COM name is mapped to), or nullopt when
// there is none: a device that was pulled and plugged in again under the same name is
// there again, and may be another device than the one that went.
std::optional<std::string> device_identity(const std::string& name);

// Whether a device that went may come back under name as the same device. A USB adapter or
// a module's port does, and so does a link to a pseudo-terminal (the simulated module makes
// it again for a fresh one); a pseudo-terminal's own number does not: the next terminal
// opened on the machine takes it.
bool may_come_back(const std::string& name);

// Opens a device by the name get_serial_ports() gives (a device path on Linux, "COMn" on
// Windows) at the given rate, 8N1, no flow control, DTR and RTS asserted, with whatever
// the driver had buffered discarded.
OpenResult open_serial_port(const std::string& name, std::uint32_t baud);

// The line rates every backend opens: the standard ones from 1200 to 921600 bd, so a rate
// works on both systems or on neither. Any other rate is an open failure. (The window
// offers six of them.)
inline constexpr std::uint32_t kLineRates[] = {1200,  2400,   4800,   9600,   19200, 38400,
                                               57600, 115200, 230400, 460800, 921600};

}  // namespace talvero::serial
