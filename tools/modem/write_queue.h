#pragma once
// What the module writes: bytes queued for the wire in turn, each piece after its quiet gap,
// written as fast as the pty takes them.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace talvero::sim::detail {

using Clock = std::chrono::steady_clock;

class WriteQueue {
public:
    // After whatever is queued. done runs once the last byte is written (in turn, also for
    // empty bytes: a marker that runs once all before it is written).
    void push(std::string bytes, std::function<void()> done = {}, Clock::duration gap = {});

    enum class Step {
        wrote,   // wrote bytes or finished a piece (its done has run): try again
        wait,    // nothing to write now: the queue is empty, a gap runs, or the pty is full
        failed,  // the pty refused the bytes: it is gone
    };
    // Writes at most one chunk to fd; written(n) counts what went out.
    Step write_next(int fd, const std::function<void(std::size_t)>& written);

    bool empty() const { return out_.empty(); }
    void clear() { out_.clear(); }
    // The pty was full: poll for room before the next write.
    bool waiting_for_room() const { return want_room_; }
    void room() { want_room_ = false; }
    // When the next write is due, unless the queue is empty or waits for room.
    std::optional<Clock::time_point> next_due() const;

private:
    struct Output {
        std::string bytes;
        std::size_t sent = 0;
        Clock::duration gap{};       // quiet time on the wire before the first byte
        std::function<void()> done;  // once the last byte is written
    };
    std::deque<Output> out_;
    Clock::time_point last_write_{};
    bool want_room_ = false;
};

struct WirePiece {
    std::string bytes;
    Clock::duration gap{};  // before it: none for the first
};
// Cuts bytes (at least two) into 2 to 4 pieces at random points, with random gaps of
// gap_min to gap_max ms between them.
std::vector<WirePiece> split_for_wire(const std::string& bytes, std::mt19937_64& rng, long long gap_min,
                                      long long gap_max);

}  // namespace talvero::sim::detail
