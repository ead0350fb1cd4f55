#pragma once
// Whose turn it is on the line: one waited command at a time. A command line goes out only
// while its sender holds the turn, and the turn is held until the command's outcome is
// decided, so a command's reply is what the module said after that command and nothing
// else. Senders get the turn in the order they asked. A thread that holds it may take it
// again (a group of commands that must not be split, holding it around each of its own).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace talvero::link {

class Turns {
public:
    // The turn, held until destroyed.
    class Hold {
    public:
        Hold(Hold&& other) noexcept : turns_(other.turns_) { other.turns_ = nullptr; }
        Hold& operator=(Hold&&) = delete;
        Hold(const Hold&) = delete;
        ~Hold()
        {
            if (turns_) turns_->release();
        }

    private:
        friend class Turns;
        explicit Hold(Turns* turns) : turns_(turns) {}
        Turns* turns_;
    };

    // A place in the order, taken where the command is asked (the operator's click, on the UI
    // thread) for the thread that will send it: commands asked in a row go in that order,
    // however their threads are scheduled. Given up when destroyed unused.
    class Place {
    public:
        Place(Place&& other) noexcept : turns_(other.turns_), ticket_(other.ticket_)
        {
            other.turns_ = nullptr;
        }
        Place& operator=(Place&&) = delete;
        Place(const Place&) = delete;
        ~Place()
        {
            if (turns_) turns_->withdraw(ticket_);
        }

    private:
        friend class Turns;
        Place(Turns* turns, std::uint64_t ticket) : turns_(turns), ticket_(ticket) {}
        Turns* turns_;
        std::uint64_t ticket_;
    };
    Place reserve();

    // Waits for the caller's turn; nullopt when give_up() came true first. give_up is tested
    // before waiting and whenever wake_all() is called.
    std::optional<Hold> take(const std::function<bool()>& give_up);
    // The same in the place reserved.
    std::optional<Hold> take(Place place, const std::function<bool()>& give_up);

    // Wakes every waiter to test its give_up again.
    void wake_all();

    // How many wait for it.
    std::size_t waiting() const;

private:
    void release();
    void withdraw(std::uint64_t ticket);
    std::optional<Hold> wait_for(std::unique_lock<std::mutex>& lock, std::uint64_t ticket,
                                 const std::function<bool()>& give_up);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::uint64_t> waiting_;  // tickets, in the order asked
    std::uint64_t next_ticket_ = 0;
    std::thread::id owner_{};
    int depth_ = 0;  // 0: free
};

}  // namespace talvero::link
