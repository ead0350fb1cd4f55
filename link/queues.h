#pragma once
// Unbounded first-in first-out queue for several producers and consumers.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace talvero::link {

template <typename T>
class BlockingQueue {
public:
    void push(T item)
    {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }

    // Waits up to timeout for an item; returns as soon as one is there.
    template <typename Rep, typename Period>
    std::optional<T> take(std::chrono::duration<Rep, Period> timeout)
    {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, timeout, [this] { return !items_.empty(); })) {
            return std::nullopt;
        }
        return pop_locked();
    }

    std::optional<T> try_take()
    {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        return pop_locked();
    }

    bool empty() const
    {
        std::lock_guard lock(mutex_);
        return items_.empty();
    }

private:
    T pop_locked()
    {
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
};

}  // namespace talvero::link
