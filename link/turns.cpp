/*
 * Passes a single turn between threads in ticket order. Tickets are numbered and queued under the
 * mutex, so the front of the queue is next, and wait_for makes its caller the owner once the turn
 * is free. Whatever changes the front or frees the turn notifies all waiters, since a single
 * wake-up could reach a thread that is not first.
 */
#include "link/turns.h"

#include <algorithm>

namespace talvero::link {

std::optional<Turns::Hold> Turns::take(const std::function<bool()>& give_up)
{
    std::unique_lock lock(mutex_);
    // The owner skips the queue: waiting there it would block on its own hold.
    if (depth_ > 0 && owner_ == std::this_thread::get_id()) {
        ++depth_;
        return Hold(this);
    }
    if (give_up()) return std::nullopt;
    const std::uint64_t ticket = next_ticket_++;
    waiting_.push_back(ticket);
    return wait_for(lock, ticket, give_up);
}

Turns::Place Turns::reserve()
{
    std::lock_guard lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    waiting_.push_back(ticket);
    return Place(this, ticket);
}

std::optional<Turns::Hold> Turns::take(Place place, const std::function<bool()>& give_up)
{
    std::unique_lock lock(mutex_);
    // Otherwise the destructor of place would withdraw a ticket that wait_for has already removed.
    place.turns_ = nullptr;  // used here, whatever comes of it
    return wait_for(lock, place.ticket_, give_up);
}

std::optional<Turns::Hold> Turns::wait_for(std::unique_lock<std::mutex>& lock, std::uint64_t ticket,
                                           const std::function<bool()>& give_up)
{
    changed_.wait(lock, [&] { return (depth_ == 0 && waiting_.front() == ticket) || give_up(); });
    // A turn that is free is taken even if give_up() is true as well.
    if (depth_ == 0 && waiting_.front() == ticket) {
        waiting_.pop_front();
        owner_ = std::this_thread::get_id();
        depth_ = 1;
        return Hold(this);
    }
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
    // The one behind may now be first.
    changed_.notify_all();
    return std::nullopt;
}

void Turns::withdraw(std::uint64_t ticket)
{
    {
        std::lock_guard lock(mutex_);
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
    }
    changed_.notify_all();
}

void Turns::release()
{
    {
        std::lock_guard lock(mutex_);
        // Taken twice, depth_ goes 2, 1, 0, and only the last step frees the turn.
        if (--depth_ > 0) return;
        owner_ = {};
    }
    changed_.notify_all();
}

void Turns::wake_all()
{
    // Under the mutex the wake-up cannot fall between a waiter's test of give_up and its sleep.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

std::size_t Turns::waiting() const
{
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

}  // namespace talvero::link
