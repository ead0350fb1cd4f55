#pragma once
// Who hears what the module sends. Every wait registers a listener for as long as it waits;
// the reader hands each piece of received text to every listener registered at that moment,
// in the order they were registered. A piece is not taken from anyone: the +SHREQ: line that
// arrives while a typed command waits reaches that command's wait and the HTTP sequence's
// too. Text that arrives while nobody listens reaches only the log, and is let go.
//
// A listener's hear function runs on the reader's thread, under the hub's lock: it must be
// quick and must not call back into the hub. It returns true once it has heard what it
// waits for; it is then woken and hears nothing more.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace talvero::link {

class Listeners {
    struct Slot;

public:
    using Hear = std::function<bool(std::string_view piece)>;
    using Clock = std::chrono::steady_clock;

    // Registered from construction until destruction. Only its own thread waits on it.
    class Listener {
    public:
        Listener(Listeners& hub, Hear hear);
        ~Listener();
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;

        // Waits until hear has returned true (then true), or until deadline, the connection
        // ending or give_up() (then false). give_up is tested whenever the hub wakes its
        // listeners (Listeners::wake_all), and before waiting.
        bool wait_until(Clock::time_point deadline, const std::function<bool()>& give_up);

        bool heard() const;
        // The connection ended while this listened (Disconnect, a hang-up).
        bool ended() const;

        // Runs fn under the hub's lock, for reading what hear collected while it may still run.
        template <typename Fn>
        decltype(auto) locked(Fn&& fn) const
        {
            std::lock_guard lock(hub_.mutex_);
            return fn();
        }

    private:
        Listeners& hub_;
        std::shared_ptr<Slot> slot_;
    };

    // Hands piece to every listener that has not yet heard. The reader's thread.
    void hear(std::string_view piece);

    // The connection ended: every listener now registered has its wait end, as ended.
    void end_connection();
    // How many times end_connection has been called: a run compares it with its start's.
    std::uint64_t connections_ended() const { return connections_ended_.load(); }

    // Wakes every waiting listener to test its give_up again (a stop, the window closing).
    void wake_all();

    std::size_t count() const;

private:
    struct Slot {
        Hear hear;
        bool heard = false;
        bool ended = false;
        std::condition_variable wake;
    };

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Slot>> slots_;
    std::atomic<std::uint64_t> connections_ended_{0};
};

}  // namespace talvero::link
