#pragma once
// The module's thread: tasks posted from other threads, timers, and a wait on the module's
// side of the pty that a posted task or the next timer cuts short.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "tools/modem/posix_fd.h"

namespace talvero::sim::detail {

using Clock = std::chrono::steady_clock;

class EventLoop {
public:
    // Makes the wake-up pipe. Throws std::system_error.
    EventLoop();

    // From any thread. --------------------------------------------------------------------
    // Queues task for the loop's thread; false, and the task dropped, unless the loop has
    // been started and has not ended.
    bool post(std::function<void()> task);
    // The loop ends at its next turn.
    void stop();

    // On the loop's thread (or before it starts). ------------------------------------------
    void start();  // from now on, tasks may be posted
    void at(Clock::time_point when, std::function<void()> fn);
    void clear_timers();
    // Runs the tasks posted so far; false once stop() has been called.
    bool run_posted();
    // Runs the timers that are due, in time order.
    void fire_timers();
    // Waits until fd is readable (or writable, with for_write), a task is posted, the next
    // timer or `due` comes. The fd's poll events, 0 when none, -1 when poll failed.
    int wait(int fd, bool for_write, std::optional<Clock::time_point> due);
    // Ends the loop: nothing more may be posted, and what was posted in the meantime runs
    // now, since its callers may be waiting for it.
    void finish();

private:
    void wake();

    Fd wake_read_, wake_write_;
    std::mutex mutex_;  // posted_, running_, stopping_
    std::vector<std::function<void()>> posted_;
    bool running_ = false;
    bool stopping_ = false;
    std::multimap<Clock::time_point, std::function<void()>> timers_;
};

}  // namespace talvero::sim::detail
