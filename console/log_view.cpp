#include "console/log_view.h"

#include "console/log_edit.h"
#include "console/qt_text.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

namespace talvero::console {

// State that a queued call may still reach after the LogView is gone: it is shared by
// the LogView and every call in flight.
struct LogView::Shared {
    std::mutex mutex;
    bool closed = false;
    LogView* view = nullptr;  // valid while !closed
};

namespace {

bool on_ui_thread()
{
    const auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

LogView::LogView(LogEdit* view, text::LogQueue& queue)
    : view_(view), queue_(queue), shared_(std::make_shared<Shared>())
{
    shared_->view = this;
    // The timer belongs to the view, on the UI thread: this object may end on any thread (the
    // last worker to let the Core go), a QTimer may not.
    show_timer_ = new QTimer(view);
    show_timer_->setSingleShot(true);
    QObject::connect(show_timer_, &QTimer::timeout, [shared = shared_] {
        LogView* self = nullptr;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->closed) return;
            self = shared->view;
        }
        self->show_queued();
    });
    queue_.set_ready([shared = shared_] { post_show(shared); });
}

LogView::~LogView()
{
    close();
}

bool LogView::closed() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->closed;
}

void LogView::close()
{
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->closed) return;
        shared_->closed = true;
        shared_->view = nullptr;
        view_ = nullptr;
    }
    queue_.close();
}

void LogView::post_show(const std::shared_ptr<Shared>& shared)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared] {
            // On the UI thread: close() runs there too, so the view cannot go meanwhile.
            LogView* self = nullptr;
            {
                std::lock_guard lock(shared->mutex);
                if (shared->closed) return;
                self = shared->view;
            }
            self->schedule_show();
        },
        Qt::QueuedConnection);
}

void LogView::schedule_show()
{
    if (show_timer_->isActive()) return;
    show_timer_->start(pacer_.delay(ShowPacer::Clock::now()));
}

bool LogView::show_queued()
{
    if (!view_) return false;
    std::vector<text::LogEntry> entries;
    entries.reserve(64);
    const std::size_t n = queue_.take(entries, kMaxLinesShown);
    if (n > 0) {
        pacer_.shown(ShowPacer::Clock::now());
        std::string block;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i) block.push_back('\n');
            block.append(format_line(format_timestamp(entries[i].stamp), entries[i].kind, entries[i].text));
        }
        view_->append_lines(to_qt(block));
    }
    // One showing at a time is pending: the rest comes after the window's other events.
    if (n < kMaxLinesShown && !queue_.rearm()) return false;
    show_timer_->start(0);
    return true;
}

void LogView::post(std::function<void()> fn)
{
    auto shared = shared_;
    std::lock_guard lock(shared->mutex);
    if (shared->closed) return;
    // Posted under the mutex: close() cannot slip in between the test and the post.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared, fn = std::move(fn)] {
            LogView* self = nullptr;
            {
                std::lock_guard inner(shared->mutex);
                if (shared->closed) return;
                self = shared->view;
            }
            // What was logged before the post stands in the view before fn shows anything (in
            // a flood, the first of it: the rest follows while fn's dialog runs).
            self->show_queued();
            fn();
        },
        Qt::QueuedConnection);
}

void LogView::log(LogKind kind, std::string_view msg)
{
    queue_.push(kind, std::string(msg));
    // On the UI thread the line is shown at once, behind what was queued before it; in a
    // flood, behind the flood's next batch only, and the rest follows.
    if (on_ui_thread() && !closed()) show_queued();
}

}  // namespace talvero::console
