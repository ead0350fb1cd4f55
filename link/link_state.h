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

// Beside each field: which thread writes it and which read it. "UI" is the UI thread
// (TalveroApp's handlers and its drain timer), "reader" a connection's reader thread,
// "workers" the threads of the actions (AtExchange and the procedures on them).
struct LinkState {
    // Writes: UI only; set by Connect, emptied by Disconnect. Reads: workers at every send
    // (AtExchange::send_at); UI when it stops the connection. The reader never reads it:
    // Connect hands each reader its own port.
    PortSlot serial;
    // The line rate the port was opened at: a wait for data of a known size allows what that
    // much takes on the line. Writes: UI only, by Connect before it stores the port. Reads:
    // workers (the HTTP sequence's read).
    std::atomic<std::uint32_t> line_rate{0};
    // Writes: UI only; cleared by Connect before it starts the reader, set whenever the
    // connection stops (TalveroApp::stop_connection). Reads: the reader, before every read.
    std::atomic<bool> read_thread_stop{false};
    // Writes (push): the reader; one at a time, except around a quick reconnect, when the
    // old reader may still post its last records. Reads (take): UI only, the drain timer.
    BlockingQueue<text::LogRecord> rx_queue;
    // Writes (push): the reader. Reads (take): workers, every wait and drain, sharing the
    // chunks in arrival order.
    BlockingQueue<std::string> response_buffer;
    // Writes: UI only, once, when the window closes (or TalveroApp ends); never cleared.
    // Reads: workers, before every send and take, and the procedures between their steps:
    // from then on nothing more is sent, so a procedure's remaining commands never reach
    // the module while the process ends.
    std::atomic<bool> shutting_down{false};
};

}  // namespace talvero::link
