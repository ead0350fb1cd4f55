/*
 * Queues log entries under a mutex and hands finished ones to a consumer in order. received_then
 * cuts incoming text at line breaks; a line still without its break stays open at open_at_, and
 * neither it nor entries behind it can be taken until it ends. The ready callback is given out
 * once and then held back until rearm finds nothing ready or set_ready replaces it, so a consumer
 * should take entries until rearm returns false.
 */
#include "text/log_queue.h"

#include "text/line_breaks.h"

#include <algorithm>

namespace talvero::text {

namespace {

// The longest prefix of text, at most max bytes, that ends between two characters of
// well-formed UTF-8 (0 when not even one character fits).
std::size_t fitting_prefix(std::string_view text, std::size_t max)
{
    if (text.size() <= max) return text.size();
    // text[cut] is the first byte left out. While it is a continuation byte the cut would split a
    // character, so it moves back.
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace

void LogQueue::push(LogKind kind, std::string text)
{
    // Taken before the lock, so the clock does not run under the mutex; stamps from two threads
    // may therefore be queued slightly out of order.
    const std::tm stamp = clock_();
    std::shared_ptr<const std::function<void()>> call;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        push_locked(kind, std::move(text), stamp);
        call = ready_call_locked();
    }
    // Called after the lock is released, since the callback may call take or rearm, which lock the
    // same mutex. The shared pointer keeps it alive if set_ready or close drops it meanwhile.
    if (call) (*call)();
}

void LogQueue::push_locked(LogKind kind, std::string text, const std::tm& stamp)
{
    entries_.push_back({kind, std::move(text), stamp});
}

std::shared_ptr<const std::function<void()>> LogQueue::ready_call_locked()
{
    // open_at_ is the open line's index, and so also the number of finished entries before it.
    const std::size_t ready = open_ ? open_at_ : entries_.size();
    if (ready == 0 || ready_called_ || !ready_) return nullptr;
    ready_called_ = true;
    return ready_;
}

void LogQueue::extend_line(std::string_view part, const std::tm& stamp)
{
    while (!part.empty()) {
        if (!open_) {
            entries_.push_back({LogKind::Rx, {}, stamp});
            open_ = true;
            open_at_ = entries_.size() - 1;
        }
        std::string& line = entries_[open_at_].text;
        // The min keeps the unsigned subtraction from wrapping. A full line leaves room for 0
        // bytes, so n becomes 0.
        std::size_t n = fitting_prefix(part, kLongestLine - std::min(line.size(), kLongestLine));
        if (n == 0 && line.empty()) n = 1;  // no character is that long; never stuck
        if (n == 0) {
            // Full: it is logged as it stands, and the rest begins a line of its own.
            open_ = false;
            continue;
        }
        line.append(part.substr(0, n));
        part.remove_prefix(n);
    }
}

LogQueue::Tell LogQueue::received_then(std::string_view text)
{
    Tell tell;
    if (text.empty()) return tell;
    const std::tm stamp = clock_();
    {
        std::lock_guard lock(mutex_);
        if (closed_) return tell;
        std::size_t i = 0;
        // The LF of a CR LF whose CR ended the text before: that line has already ended.
        if (after_cr_ && text.front() == '\n') i = 1;
        after_cr_ = false;
        std::size_t start = i;
        while (i < text.size()) {
            const std::size_t brk = line_break_at(text, i);
            if (brk == 0) {
                ++i;
                continue;
            }
            // Tells the end of an open line from a blank one: "a" and then "\n" in the next text
            // end one line and add no empty entry.
            const bool was_open = open_;
            extend_line(text.substr(start, i - start), stamp);
            // An empty line (two breaks in a row) is a line too.
            if (!was_open && start == i) push_locked(LogKind::Rx, {}, stamp);
            open_ = false;
            // With "a\r" and then "\nb", the flag makes the next call skip the LF, so no blank
            // line appears between a and b.
            after_cr_ = brk == 1 && text[i] == '\r' && i + 1 == text.size();
            i += brk;
            start = i;
        }
        extend_line(text.substr(start), stamp);
        // Handed back in the Tell, not called here while the lock is held.
        tell.call_ = ready_call_locked();
    }
    return tell;
}

void LogQueue::close_line()
{
    std::shared_ptr<const std::function<void()>> call;
    {
        std::lock_guard lock(mutex_);
        if (!open_) return;
        open_ = false;
        call = ready_call_locked();
    }
    if (call) (*call)();
}

bool LogQueue::line_open() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

std::size_t LogQueue::size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void LogQueue::wait_for_room(std::size_t max_lines, std::chrono::milliseconds max_wait)
{
    std::unique_lock lock(mutex_);
    // Returns alike on room, on closing and on timeout, so the caller cannot count on there being
    // room. The open line counts towards the size.
    taken_.wait_for(lock, max_wait, [&] { return closed_ || entries_.size() < max_lines; });
}

std::size_t LogQueue::take(std::vector<LogEntry>& out, std::size_t max)
{
    const std::lock_guard lock(mutex_);
    const std::size_t ready = open_ ? open_at_ : entries_.size();
    const std::size_t n = std::min(ready, max);
    for (std::size_t k = 0; k < n; ++k) {
        out.push_back(std::move(entries_.front()));
        entries_.pop_front();
    }
    // n is at most open_at_ here, so the index still points at the open line after the removals.
    if (open_) open_at_ -= n;
    if (n > 0) taken_.notify_all();
    return n;
}

bool LogQueue::rearm()
{
    std::lock_guard lock(mutex_);
    const std::size_t ready = open_ ? open_at_ : entries_.size();
    // Checked under the lock that push takes: an entry is either seen here, or comes after the
    // flag is cleared and brings a new call.
    if (ready > 0) return true;
    ready_called_ = false;
    return false;
}

void LogQueue::set_ready(std::function<void()> ready)
{
    std::lock_guard lock(mutex_);
    ready_ = ready ? std::make_shared<const std::function<void()>>(std::move(ready)) : nullptr;
    ready_called_ = false;
}

void LogQueue::close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    entries_.clear();
    open_ = false;
    // A callback that push or close_line has already copied out can still run after this.
    ready_ = nullptr;
    taken_.notify_all();
}

}  // namespace talvero::text
