/*
 * Makes one thread run everything in turn: tasks queued by other threads, timers, and the wait on
 * a descriptor. The mutex covers only the task queue and the two flags; timers_ has no lock, so it
 * belongs to the loop's thread alone. A byte in the pipe is what lets another thread end a poll
 * under way in wait().
 */
#include "tools/modem/event_loop.h"

#include <poll.h>

#include <algorithm>

namespace talvero::sim::detail {

EventLoop::EventLoop()
{
    int pipe_fds[2];
    if (::pipe(pipe_fds) < 0) throw os_error("pipe");
    wake_read_ = Fd(pipe_fds[0]);
    wake_write_ = Fd(pipe_fds[1]);
    // Non-blocking at both ends: a full pipe must not stall a poster, and the draining read in
    // wait() must return once the pipe is empty.
    for (int fd : pipe_fds) set_flags(fd, FD_CLOEXEC, O_NONBLOCK);
}

void EventLoop::wake()
{
    const char b = 1;
    // A write refused because the pipe is full loses nothing: the unread bytes wake the poll just
    // as well.
    [[maybe_unused]] auto n = ::write(wake_write_.get(), &b, 1);
}

bool EventLoop::post(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        if (!running_) return false;
        posted_.push_back(std::move(task));
    }
    wake();
    return true;
}

void EventLoop::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
}

void EventLoop::start()
{
    std::lock_guard lock(mutex_);
    running_ = true;
}

void EventLoop::at(Clock::time_point when, std::function<void()> fn)
{
    timers_.emplace(when, std::move(fn));
}

void EventLoop::clear_timers()
{
    timers_.clear();
}

bool EventLoop::run_posted()
{
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        tasks.swap(posted_);
    }
    // Run without the lock, so a task may post another; that one waits for the next turn.
    for (auto& t : tasks) t();
    return true;
}

void EventLoop::fire_timers()
{
    while (!timers_.empty() && timers_.begin()->first <= Clock::now()) {
        // Taken out of the map before it runs, since fn may add timers or clear them all.
        auto fn = std::move(timers_.begin()->second);
        timers_.erase(timers_.begin());
        fn();
    }
}

int EventLoop::wait(int fd, bool for_write, std::optional<Clock::time_point> due)
{
    if (!timers_.empty()) due = due ? std::min(*due, timers_.begin()->first) : timers_.begin()->first;
    int timeout = -1;
    if (due) {
        // Rounded up: 0.3 ms left gives 1, where 0 would make the loop spin until the timer is
        // due.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
    }
    pollfd fds[2] = {{fd, static_cast<short>(POLLIN | (for_write ? POLLOUT : 0)), 0},
                     {wake_read_.get(), POLLIN, 0}};
    if (::poll(fds, 2, timeout) < 0) return errno == EINTR ? 0 : -1;
    if (fds[1].revents & POLLIN) {
        char buf[64];
        while (::read(wake_read_.get(), buf, sizeof buf) > 0) {}
    }
    return fds[0].revents;
}

void EventLoop::finish()
{
    std::vector<std::function<void()>> left;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        // Swapped under the lock that clears running_, so a task is either run here or refused by
        // post().
        left.swap(posted_);
    }
    for (auto& t : left) t();
}

}  // namespace talvero::sim::detail
