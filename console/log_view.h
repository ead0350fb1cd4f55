#pragma once
// The log view's writer. Any thread may log: its line takes its place in the log's queue
// (text/log_queue.h), after every line logged or received before it, and the thread goes
// on at once. The UI thread shows what the queue holds as soon as it is free, several lines
// in one edit. Once the window is gone (close()), nothing more is kept or shown.

#include "console/log_format.h"
#include "console/log_pacing.h"
#include "text/log_queue.h"

#include <QString>

class QTimer;

#include <functional>
#include <memory>
#include <string_view>

namespace talvero::console {

class LogEdit;

class LogView final : public LogSink {
public:
    // view belongs to the window and is used only on the UI thread, only until close().
    // queue is where every thread's lines wait for it; it must outlive this object.
    LogView(LogEdit* view, text::LogQueue& queue);
    ~LogView() override;

    LogView(const LogView&) = delete;
    LogView& operator=(const LogView&) = delete;

    // Queues the line, stamped now. On the UI thread the line is also shown before this
    // returns, with the lines queued before it (unless more than kMaxLinesShown wait).
    void log(LogKind kind, std::string_view msg) override;

    // Shows the lines the queue holds ready, at most kMaxLinesShown of them; true when more
    // are left (a later showing, posted already, takes them). UI thread only.
    bool show_queued();

    // Has fn run on the UI thread as soon as it is free, without waiting for it, after the
    // lines queued until now have been shown; dropped if the window is gone by then.
    void post(std::function<void()> fn);

    // The window is going away: drop every pending and later call. UI thread only.
    void close();

    bool closed() const;

    // At most this many lines per edit of the view: a flood cannot freeze the window
    // (inserting into the view costs about 7 us a line); what is left is shown once the
    // window has handled its other events.
    static constexpr std::size_t kMaxLinesShown = 4000;

private:
    struct Shared;
    // Has show_queued run on the UI thread soon, unless the window is gone by then (any
    // thread; the queue calls it when lines become ready).
    static void post_show(const std::shared_ptr<Shared>& shared);
    void schedule_show();

    LogEdit* view_;
    text::LogQueue& queue_;
    QTimer* show_timer_;  // owned by the view
    ShowPacer pacer_ = window_pacer();
    std::shared_ptr<Shared> shared_;
};

}  // namespace talvero::console
