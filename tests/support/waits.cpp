/*
 * Polls a condition against a deadline, running an optional process-wide hook between polls on the
 * waiting thread.
 */
#include "tests/support/waits.h"

#include <atomic>
#include <thread>

namespace talvero::test {
namespace {

std::atomic<void (*)()> between_polls{nullptr};

}  // namespace

void set_between_polls(void (*run)())
{
    between_polls = run;
}

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        // Asked once more at the deadline, so a condition that came true during the last sleep
        // still counts.
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        if (auto run = between_polls.load()) run();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

void let_stragglers_arrive(std::chrono::milliseconds span)
{
    // A predicate that never holds makes the wait last the whole span while the hook keeps
    // running.
    wait_until([] { return false; }, span);
}

}  // namespace talvero::test
