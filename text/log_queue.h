#pragma once
// The log's lines in the order they happened on the line and in the program, on their way to
// the window. Every thread puts its lines here and goes on at once; the window takes them
// on the UI thread. No Qt.
//
// Received text is put here by the reader as it arrives, split into lines: each RX line is
// stamped with the time its first bytes arrived and stands before every line put here after
// that. A line the module sends in pieces is one line: until its line break comes (or the
// reader closes it, once the line has been quiet), it is open, and nothing after it is taken
// out, so that a line logged meanwhile (the outcome an answer decided) still comes after it.

#include "text/log_record.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace talvero::text {

struct LogEntry {
    LogKind kind = LogKind::Info;
    std::string text;  // one line: no line break in an RX line; a message as it was logged
    std::tm stamp{};
};

class LogQueue {
public:
    // The longest RX line, in bytes: a longer one is logged in lines of this size (cut between
    // characters), so that a module that never breaks its lines cannot hold the log back.
    static constexpr std::size_t kLongestLine = 1024;

    explicit LogQueue(LogClock clock = local_now) : clock_(std::move(clock)) {}

    LogQueue(const LogQueue&) = delete;
    LogQueue& operator=(const LogQueue&) = delete;

    // One line of any kind, stamped now. Any thread.
    void push(LogKind kind, std::string text);

    // Received text (well-formed UTF-8, as the decoder gives it), split into RX lines at the
    // log's line breaks; a line still without its break stays open. The reader's thread.
    void received(std::string_view text) { received_then(text)(); }
    // The same, but the taker is told only when the returned call is made: the reader first
    // hands the text to the waits, so that telling the window costs their answer nothing.
    class Tell {
    public:
        void operator()() const
        {
            if (call_) (*call_)();
        }

    private:
        friend class LogQueue;
        std::shared_ptr<const std::function<void()>> call_;
    };
    [[nodiscard]] Tell received_then(std::string_view text);
    // Ends the open line as it stands (the line went quiet, or the connection ended); what
    // comes next begins a line of its own. The reader's thread.
    void close_line();
    bool line_open() const;
    // Lines held, ready or not.
    std::size_t size() const;

    // Waits until fewer than max_lines are held or up to max_wait: a reader that keeps up
    // with the window keeps the queue short, and one the window cannot follow (a flood on a
    // pseudo-terminal) is held back to the window's pace, but never for longer than max_wait
    // at a time, so that a real line's bytes are still read before the driver's buffer fills.
    // The reader's thread.
    void wait_for_room(std::size_t max_lines, std::chrono::milliseconds max_wait);

    // Moves the lines ready to show (those before an open line), up to max of them, to out
    // in order; returns how many. The UI thread.
    std::size_t take(std::vector<LogEntry>& out, std::size_t max);

    // Called (outside the queue's lock, on the thread that made the line ready) when a line
    // becomes ready to take, once until the taker says with rearm() that it has taken all.
    void set_ready(std::function<void()> ready);
    // The taker has taken what it was called for: false, and ready will be called for the next
    // line, when none is ready now; true when some are (the taker goes on taking).
    bool rearm();

    // Nothing more is kept: the window has gone. Lines put here afterwards are dropped.
    void close();

private:
    void push_locked(LogKind kind, std::string text, const std::tm& stamp);
    // Appends one piece of a line (no break in it) to the open line, opening one if none is.
    void extend_line(std::string_view part, const std::tm& stamp);
    // The call to make now that lines are ready, if one is due (marked made), else null.
    std::shared_ptr<const std::function<void()>> ready_call_locked();

    LogClock clock_;
    mutable std::mutex mutex_;
    std::deque<LogEntry> entries_;
    std::condition_variable taken_;  // take() made room
    bool open_ = false;              // entries_[open_at_] is an RX line without its break yet
    std::size_t open_at_ = 0;        // and so the number of lines ready before it
    bool after_cr_ = false;          // the last text ended in CR: an LF that begins the next is its end
    bool ready_called_ = false;
    bool closed_ = false;
    // Shared, so that a call made outside the lock survives a set_ready() or close() meanwhile.
    std::shared_ptr<const std::function<void()>> ready_;
};

}  // namespace talvero::text
