/*
 * Keeps the session record behind one mutex: writers go through change(), which also wakes the
 * waiters, and readers get a copy or a test made under the lock.
 */
#include "tools/modem/recorder.h"

namespace talvero::sim::detail {

std::size_t Recorder::line(std::string text, Clock::time_point first_byte, Clock::time_point end)
{
    return change([&](Record& r) {
        r.lines.push_back(ReceivedLine{std::move(text), first_byte, end});
        // Taken under the same lock as the push, so the index belongs to this line.
        return r.lines.size() - 1;
    });
}

void Recorder::result(std::string text, std::size_t line)
{
    // The clock is read while the lock is held, so times in this list never run backwards.
    change([&](Record& r) { r.results.push_back(FinalResult{std::move(text), line, Clock::now()}); });
}

void Recorder::unsolicited(std::string text)
{
    change([&](Record& r) { r.unsolicited.push_back(UnsolicitedLine{std::move(text), Clock::now()}); });
}

void Recorder::written(std::size_t bytes)
{
    change([&](Record& r) { r.bytes_written += bytes; });
}

void Recorder::hung_up()
{
    change([](Record& r) { r.hung_up = true; });
}

Record Recorder::copy() const
{
    std::lock_guard lock(mutex_);
    return record_;
}

bool Recorder::is_hung_up() const
{
    std::lock_guard lock(mutex_);
    return record_.hung_up;
}

bool Recorder::wait_until(const std::function<bool(const Record&)>& pred,
                          std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // pred is tested before any waiting and again at the time-out. It must not call back into this
    // Recorder, whose mutex is not recursive.
    return changed_.wait_for(lock, timeout, [&] { return pred(record_); });
}

}  // namespace talvero::sim::detail
