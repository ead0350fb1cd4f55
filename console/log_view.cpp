#include "console/log_view.h"

#include "console/log_edit.h"
#include "console/qt_text.h"

#include <QCoreApplication>
#include <QThread>

namespace talvero::console {

// State that a queued call may still reach after the LogView is gone: it is shared by
// the LogView and every call in flight.
struct LogView::Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool closed = false;
};

namespace {

bool on_ui_thread()
{
    const auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

LogView::LogView(LogEdit* view, LogClock clock)
    : view_(view), clock_(std::move(clock)), shared_(std::make_shared<Shared>())
{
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
        shared_->closed = true;
        view_ = nullptr;
    }
    shared_->done.notify_all();
}

void LogView::append(const QString& text)
{
    if (view_) view_->append_lines(text);
}

void LogView::append_lines(const std::vector<std::pair<LogKind, std::string_view>>& lines)
{
    if (lines.empty() || closed()) return;
    const std::string now = stamp();
    std::string block;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) block.push_back('\n');
        block.append(format_line(now, lines[i].first, lines[i].second));
    }
    append(to_qt(block));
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
            {
                std::lock_guard inner(shared->mutex);
                if (shared->closed) return;
            }
            fn();
        },
        Qt::QueuedConnection);
}

void LogView::log(LogKind kind, std::string_view msg)
{
    if (on_ui_thread()) {
        if (!closed()) append(to_qt(format_line(stamp(), kind, msg)));
        return;
    }
    auto shared = shared_;
    std::unique_lock lock(shared->mutex);
    if (shared->closed) return;
    auto finished = std::make_shared<bool>(false);
    // The line is made now, so it carries the time of the call, not of the append.
    QString line = to_qt(format_line(stamp(), kind, msg));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, shared, finished, line = std::move(line)] {
            {
                std::lock_guard inner(shared->mutex);
                if (shared->closed) return;  // `this` may be gone; touch nothing
            }
            append(line);
            {
                std::lock_guard inner(shared->mutex);
                *finished = true;
            }
            shared->done.notify_all();
        },
        Qt::QueuedConnection);
    shared->done.wait(lock, [&] { return *finished || shared->closed; });
}

}  // namespace talvero::console
