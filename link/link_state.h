#pragma once
// What the connection, the reader and the workers share. It lives as long as its last
// user (threads hold it through shared_ptr), so a worker still running after the window
// has gone never touches freed memory.

#include "text/log_record.h"
#include "link/queues.h"
#include "serial/serial_port.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace talvero::link {

// The open port, or empty. Readers and writers take their own reference, so a port
// closed and cleared by Disconnect stays valid while a write is still inside it.
class PortSlot {
public:
    std::shared_ptr<serial::SerialPort> get() const
    {
        std::lock_guard lock(mutex_);
        return port_;
    }
    void set(std::shared_ptr<serial::SerialPort> port)
    {
        std::lock_guard lock(mutex_);
        port_ = std::move(port);
    }
    void reset() { set(nullptr); }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<serial::SerialPort> port_;
};

struct LinkState {
    PortSlot serial;
    // The line rate the port was opened at (set by Connect before the port is stored): a
    // wait for data of a known size allows what that much takes on the line.
    std::atomic<std::uint32_t> line_rate{0};
    std::atomic<bool> read_thread_stop{false};
    BlockingQueue<text::LogRecord> rx_queue;
    BlockingQueue<std::string> response_buffer;
    // Set when the window closes: from then on nothing more is sent, so a procedure's
    // remaining commands never reach the module while the process ends.
    std::atomic<bool> shutting_down{false};
};

}  // namespace talvero::link
