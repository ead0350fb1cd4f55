#pragma once
// The log view's writer. Any thread may log; a line from another thread is appended on
// the UI thread while the caller waits, so each thread's lines keep their order. Once the
// window is gone (close()), every call returns at once and appends nothing.

#include "console/log_format.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace talvero::console {

class LogEdit;

class LogView final : public LogSink {
public:
    // view belongs to the window; it is used only on the UI thread and only until close().
    // Each line is stamped with the time clock gives when the line is made.
    explicit LogView(LogEdit* view, LogClock clock = local_now);
    ~LogView() override;

    LogView(const LogView&) = delete;
    LogView& operator=(const LogView&) = delete;

    void log(LogKind kind, std::string_view msg) override;

    // Appends lines in one edit, each stamped now. UI thread only.
    void append_lines(const std::vector<std::pair<LogKind, std::string_view>>& lines);

    // Has fn run on the UI thread as soon as it is free, without waiting for it; dropped
    // if the window is gone by then.
    void post(std::function<void()> fn);

    // The window is going away: drop every pending and later call, and wake every waiter.
    // UI thread only.
    void close();

    bool closed() const;

private:
    struct Shared;
    void append(const QString& text);  // one or more formatted lines, then scroll to the end

    std::string stamp() const { return format_timestamp(clock_()); }

    LogEdit* view_;
    LogClock clock_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace talvero::console
