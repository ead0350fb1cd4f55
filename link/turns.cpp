#include "link/turns.h"

#include <algorithm>

namespace talvero::link {

std::optional<Turns::Hold> Turns::take(const std::function<bool()>& give_up)
{
    std::unique_lock lock(mutex_);
    const auto me = std::this_thread::get_id();
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return Hold(this);
    }
    if (give_up()) return std::nullopt;
    const std::uint64_t ticket = next_ticket_++;
    waiting_.push_back(ticket);
    changed_.wait(lock, [&] { return (depth_ == 0 && waiting_.front() == ticket) || give_up(); });
    if (depth_ == 0 && waiting_.front() == ticket) {
        waiting_.pop_front();
        owner_ = me;
        depth_ = 1;
        return Hold(this);
    }
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
    // The one behind may now be first.
    changed_.notify_all();
    return std::nullopt;
}

void Turns::release()
{
    {
        std::lock_guard lock(mutex_);
        if (--depth_ > 0) return;
        owner_ = {};
    }
    changed_.notify_all();
}

void Turns::wake_all()
{
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

std::size_t Turns::waiting() const
{
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

bool Turns::held_here() const
{
    std::lock_guard lock(mutex_);
    return depth_ > 0 && owner_ == std::this_thread::get_id();
}

}  // namespace talvero::link
