#pragma once
// What the connection, the reader and the workers share. It lives as long as its last
// user (threads hold it through shared_ptr), so a worker still running after the window
// has gone never touches freed memory.

#include "link/listeners.h"
#include "link/turns.h"
#include "serial/serial_port.h"
#include "text/log_queue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// A procedure's run: the operator's Stop (or Disconnect, or a pulled cable) asks it to end.
// It ends after the command on the wire has been decided; nothing more is sent, and every
// wait that sends nothing ends at once. Made by LinkState::begin_run, which ties it to the
// connection open then. Any thread.
class RunControl {
public:
    bool stop_requested() const { return stop_.load(); }

private:
    friend struct LinkState;
    std::atomic<bool> stop_{false};
    std::uint64_t connection_ = 0;  // Listeners::connections_ended() when it began
};

// The waited command on the wire, for the window to show while it takes long.
struct WaitShown {
    std::string what;  // the command line as sent
    std::chrono::steady_clock::time_point since;
    std::chrono::milliseconds limit{0};
};

// Beside each field: which thread writes it and which read it. "UI" is the UI thread
// (TalveroApp's handlers, the log view's takes), "reader" a connection's reader thread, "workers" the
// threads of the actions (AtExchange and the procedures on them).
struct LinkState {
    explicit LinkState(text::LogClock clock = text::local_now) : log(std::move(clock)) {}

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
    // Every log line in order: the reader's RX lines as they arrive, and every other thread's
    // lines as they are logged. Taken by the UI.
    text::LogQueue log;
    // The waits, hearing what the reader receives (the reader hands on, workers listen).
    Listeners listeners;
    // One waited command on the wire at a time (workers).
    Turns turns;
    // Writes: UI only, once, when the window closes (or TalveroApp ends); never cleared.
    // Reads: workers, before every send and in every wait: from then on nothing more is sent,
    // so a procedure's remaining commands never reach the module while the process ends.
    std::atomic<bool> shutting_down{false};
    // Called by a reader whose read failed (the device is gone, the line hung up), on its
    // thread, after its last log lines: port is the one it read. Set by the UI before Connect.
    std::function<void(const std::shared_ptr<serial::SerialPort>& port)> on_read_failed;

    // A run on the connection open now. It is over as soon as that connection ends, too: a
    // pulled cable ends the waits on the reader's thread, before the UI hears of it and asks
    // the run to stop, and a procedure must not take the wait so ended for its own end.
    std::shared_ptr<RunControl> begin_run() const
    {
        auto run = std::make_shared<RunControl>();
        run->connection_ = listeners.connections_ended();
        return run;
    }
    bool run_over(const RunControl& run) const
    {
        return run.stop_requested() || listeners.connections_ended() != run.connection_;
    }

    // Asks run to end, and wakes every wait to see it.
    void request_stop(RunControl& run)
    {
        run.stop_.store(true);
        wake_waits();
    }
    // Every wait tests again whether it should give up (a stop, the window closing).
    void wake_waits()
    {
        listeners.wake_all();
        turns.wake_all();
    }

    // The waits shown, newest last (a typed command may wait while a procedure's wait that
    // sends nothing goes on). show_wait returns an id for end_wait.
    std::uint64_t show_wait(WaitShown wait)
    {
        std::lock_guard lock(shown_mutex_);
        shown_.push_back({++last_shown_, std::move(wait)});
        return last_shown_;
    }
    void end_wait(std::uint64_t id)
    {
        std::lock_guard lock(shown_mutex_);
        std::erase_if(shown_, [id](const auto& w) { return w.first == id; });
    }
    // The newest wait shown, if any.
    std::optional<WaitShown> shown_wait() const
    {
        std::lock_guard lock(shown_mutex_);
        if (shown_.empty()) return std::nullopt;
        return shown_.back().second;
    }

private:
    mutable std::mutex shown_mutex_;
    std::vector<std::pair<std::uint64_t, WaitShown>> shown_;
    std::uint64_t last_shown_ = 0;
};

}  // namespace talvero::link
