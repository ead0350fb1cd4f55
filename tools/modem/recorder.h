#pragma once
// The record of a session: every command line the module received, every final result and
// unsolicited line it wrote, with their times. The module's thread adds to it; any thread
// may copy it or wait for it to change.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace talvero::sim {

using Clock = std::chrono::steady_clock;

struct ReceivedLine {
    std::string text;              // as received, without its CR (backspaces applied)
    Clock::time_point first_byte;  // arrival of its first byte (of the CR for an empty line)
    Clock::time_point end;         // arrival of its CR
};

struct FinalResult {
    std::string text;           // "OK", "ERROR" or "+CME ERROR: ..."
    std::size_t line = 0;       // index in Record::lines of the command it answers
    Clock::time_point written;  // just after its last byte was written
};

// A line the module sent of its own accord: the later result of a command (+SHREQ, +APP PDP)
// or an injected unsolicited line.
struct UnsolicitedLine {
    std::string text;           // without its CR LF framing
    Clock::time_point written;  // just after its last byte was written
};

struct Record {
    std::vector<ReceivedLine> lines;
    std::vector<FinalResult> results;
    std::vector<UnsolicitedLine> unsolicited;
    std::uint64_t bytes_written = 0;  // everything the module has written so far
    bool hung_up = false;
};

namespace detail {

class Recorder {
public:
    // Each returns once the record has changed and its waiters are woken. Times are taken
    // when called: what was received, at its CR; what was written, just after its last byte.
    std::size_t line(std::string text, Clock::time_point first_byte, Clock::time_point end);  // its index
    void result(std::string text, std::size_t line);
    void unsolicited(std::string text);
    void written(std::size_t bytes);
    void hung_up();

    Record copy() const;
    bool is_hung_up() const;
    // Waits until pred holds for the record (pred runs under its lock: keep it short) or
    // the time-out passes; returns whether it held.
    bool wait_until(const std::function<bool(const Record&)>& pred, std::chrono::milliseconds timeout) const;

private:
    // The one way the record changes: under its lock, its waiters woken after.
    template <class Change>
    auto change(Change&& change)
    {
        std::lock_guard lock(mutex_);
        struct Notify {
            std::condition_variable& changed;
            ~Notify() { changed.notify_all(); }
        } notify{changed_};
        return change(record_);
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Record record_;
};

}  // namespace detail
}  // namespace talvero::sim
