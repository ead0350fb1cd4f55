#include "link/listeners.h"

#include <algorithm>

namespace talvero::link {

Listeners::Listener::Listener(Listeners& hub, Hear hear) : hub_(hub), slot_(std::make_shared<Slot>())
{
    slot_->hear = std::move(hear);
    std::lock_guard lock(hub_.mutex_);
    hub_.slots_.push_back(slot_);
}

Listeners::Listener::~Listener()
{
    std::lock_guard lock(hub_.mutex_);
    auto& slots = hub_.slots_;
    slots.erase(std::find(slots.begin(), slots.end(), slot_));
}

bool Listeners::Listener::wait_until(Clock::time_point deadline, const std::function<bool()>& give_up)
{
    std::unique_lock lock(hub_.mutex_);
    slot_->wake.wait_until(lock, deadline, [&] { return slot_->heard || slot_->ended || give_up(); });
    return slot_->heard;
}

bool Listeners::Listener::heard() const
{
    std::lock_guard lock(hub_.mutex_);
    return slot_->heard;
}

bool Listeners::Listener::ended() const
{
    std::lock_guard lock(hub_.mutex_);
    return slot_->ended;
}

void Listeners::hear(std::string_view piece)
{
    // Woken after the lock is let go, so that a waiter does not wake only to wait for it; the
    // slot outlives its listener for as long as this holds it.
    std::shared_ptr<Slot> woken[4];
    std::vector<std::shared_ptr<Slot>> more;
    std::size_t n = 0;
    {
        std::lock_guard lock(mutex_);
        for (const auto& slot : slots_) {
            if (slot->heard || slot->ended) continue;
            if (!slot->hear(piece)) continue;
            slot->heard = true;
            if (n < std::size(woken))
                woken[n++] = slot;
            else
                more.push_back(slot);
        }
    }
    for (std::size_t k = 0; k < n; ++k) woken[k]->wake.notify_one();
    for (const auto& slot : more) slot->wake.notify_one();
}

void Listeners::end_connection()
{
    std::lock_guard lock(mutex_);
    // Before the waits wake, so that each sees its run over (AtExchange::stopped).
    ++connections_ended_;
    for (const auto& slot : slots_) {
        slot->ended = true;
        slot->wake.notify_one();
    }
}

void Listeners::wake_all()
{
    std::lock_guard lock(mutex_);
    for (const auto& slot : slots_) slot->wake.notify_one();
}

std::size_t Listeners::count() const
{
    std::lock_guard lock(mutex_);
    return slots_.size();
}

}  // namespace talvero::link
