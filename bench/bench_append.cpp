// What one log line costs the UI thread, apart from the wire: a line logged alone (a command
// sent, an outcome), then the event loop until the view has painted it, at a given log size
// and grouping. Under callgrind, --toggle-collect='*profiled_append*' collects only the
// appends and the paints they cause.

#include "app/talvero_app.h"
#include "bench/bench_support.h"
#include "console/log_edit.h"
#include "console/qt_text.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace talvero::bench {

namespace {

double thread_cpu_ms()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Kept out of line so that a profiler can collect this alone.
[[gnu::noinline]] void profiled_append(app::TalveroApp& app, const std::string& msg, double& append_ms,
                                       double& settle_ms)
{
    const double c0 = thread_cpu_ms();
    app.log(text::LogKind::Tx, msg);
    const double c1 = thread_cpu_ms();
    // Whatever the append left for the event loop: the paint, timers it armed.
    run_for(std::chrono::milliseconds(20));
    append_ms = c1 - c0;
    settle_ms = thread_cpu_ms() - c1;
}

}  // namespace

int bench_append(int argc, char** argv)
{
    const auto target = static_cast<std::size_t>(option(argc, argv, "--lines", 100'000));
    const int appends = static_cast<int>(option(argc, argv, "--appends", 101));
    const int per_block =
        static_cast<int>(option(argc, argv, "--lines-per-block", console::kDefaultLinesPerBlock));

    auto* root = new QWidget;
    auto owner = std::make_unique<app::TalveroApp>(root);
    app::TalveroApp& app = *owner;
    root->resize(1000, 700);
    root->show();
    if (!QTest::qWaitForWindowExposed(root, 5000)) std::printf("append: the window was not exposed\n");
    console::LogEdit* view = app.controls().log_text;
    view->set_lines_per_block(per_block);

    const std::vector<std::string>& lines = session_lines();
    std::size_t next = 0;
    for (std::size_t filled = 0; filled < target;) {
        QStringList batch;
        const std::string stamp = console::timestamp();
        for (std::size_t j = 0; j < 2000 && filled < target; ++j, ++filled)
            batch << console::to_qt(
                console::format_line(stamp, text::LogKind::Rx, lines[next++ % lines.size()]));
        view->append_lines(batch.join(QLatin1Char('\n')));
        QCoreApplication::processEvents();
    }
    run_for(300ms);

    // The UI thread's CPU: the append itself, then what the event loop does after it.
    std::vector<double> append, settle;
    for (int k = 0; k < appends; ++k) {
        double a = 0, s = 0;
        profiled_append(app, "AT+SHCONF=\"URL\",\"http://example.com/bench\"", a, s);
        append.push_back(a);
        settle.push_back(s);
    }
    std::printf("append on %s, %d lines a block, %zu lines before: one line logged alone, UI thread CPU "
                "(ms): the append median %.3f p90 %.3f; the event loop after it (paint) median %.3f p90 "
                "%.3f; scrolled to the end: %s\n",
                QGuiApplication::platformName().toStdString().c_str(), per_block, target,
                percentile(append, 50), percentile(append, 90), percentile(settle, 50),
                percentile(settle, 90),
                view->verticalScrollBar()->value() == view->verticalScrollBar()->maximum() ? "yes" : "no");
    owner.reset();
    delete root;
    return 0;
}

}  // namespace talvero::bench
