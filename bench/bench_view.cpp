// The log view with a million lines in a real window (bench/run.sh runs this one on the
// xcb platform under Xvfb): the memory it takes, how long one resize of the window holds
// up the event loop, since a new width makes the view wrap its lines anew, and what a
// drain of 100 lines costs at that size. --lines-per-block 1 gives the view a block per
// line, as it had before lines shared blocks, for the side-by-side comparison.

#include "app/talvero_app.h"
#include "bench/bench_support.h"
#include "console/log_edit.h"
#include "console/log_find.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include <sys/mman.h>
#include <sys/resource.h>

namespace talvero::bench {

namespace {

// The process's resident memory now (VmRSS) in KiB.
long rss_kb()
{
    return test::status_kb("VmRSS");
}

// The longest time between two ticks of a 1 ms timer: how long the event loop was busy.
class LoopGaps {
public:
    LoopGaps()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        max_ = {};
        last_ = Clock::now();
        timer_.start(1);
    }
    double stop_ms()
    {
        tick();
        timer_.stop();
        return ms(max_);
    }

private:
    void tick()
    {
        const auto now = Clock::now();
        max_ = std::max(max_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    Clock::time_point last_;
    Clock::duration max_{};
};

// The time the log view itself spends handling its resizes and paints (the view and its
// viewport), apart from the rest of the window and the window system.
class ViewTime final : public QObject {
public:
    explicit ViewTime(QPlainTextEdit* view) : targets_{view, view->viewport()}
    {
        for (QObject* t : targets_) t->installEventFilter(this);
    }
    void start() { total_ = cpu_ = {}; }
    double stop_ms() const { return ms(total_); }
    // The same on the UI thread's CPU clock: what it would be on an idle machine, whatever
    // else shares the cores.
    double cpu_ms() const { return std::chrono::duration<double, std::milli>(cpu_).count(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (inside_ || (event->type() != QEvent::Resize && event->type() != QEvent::Paint)) return false;
        // Delivered again from here, through every other filter, and timed.
        inside_ = true;
        const auto t0 = Clock::now();
        const auto c0 = thread_cpu();
        QCoreApplication::sendEvent(watched, event);
        cpu_ += thread_cpu() - c0;
        total_ += Clock::now() - t0;
        inside_ = false;
        return true;
    }

private:
    static std::chrono::nanoseconds thread_cpu()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    }
    QObject* targets_[2];
    bool inside_ = false;
    Clock::duration total_{};
    std::chrono::nanoseconds cpu_{};
};

// Page faults the UI thread has taken so far: a resize that grows the window past any
// size it had takes a new backing store (a page fault for every 4 KiB of it on xcb).
long minor_faults()
{
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_minflt;
}

// What touching that much fresh memory costs on this machine, in ms: on a virtual machine
// a page fault can cost ten times what it does on bare metal, and the window pays it on
// its first growth whatever the view holds.
double fresh_memory_ms(std::size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return -1;
    const auto t0 = Clock::now();
    std::memset(p, 1, bytes);
    const double took = ms(Clock::now() - t0);
    munmap(p, bytes);
    return took;
}

// Now and then a long line among the session's, which wraps.
const char* const kLongLine = "<html><head><title>Example Domain</title><meta charset=\"utf-8\" /><meta "
                              "http-equiv=\"Content-type\" content=\"text/html; charset=utf-8\" /><meta "
                              "name=\"viewport\" content=\"width=device-width, initial-scale=1\" />";

}  // namespace

int bench_view(int argc, char** argv)
{
    const auto target = static_cast<std::size_t>(option(argc, argv, "--lines", 1'000'000));
    const int resizes = static_cast<int>(option(argc, argv, "--resizes", 5));
    const int per_block =
        static_cast<int>(option(argc, argv, "--lines-per-block", console::kDefaultLinesPerBlock));
    const bool table = option(argc, argv, "--table", 0) != 0;  // rows for the summary table
    // With --line-chars N each message is cut or padded so that its log line has N
    // characters; by default the lines are the session's (54 on average).
    const auto line_chars = static_cast<std::size_t>(option(argc, argv, "--line-chars", 0));
    // Lines per showing of the queue while filling: a flood's 10000, or a few as a busy module's.
    const auto batch = static_cast<std::size_t>(option(argc, argv, "--batch", 10'000));
    const std::size_t prefix = console::format_line(console::timestamp(), text::LogKind::Rx, "").size();
    const std::string platform = QGuiApplication::platformName().toStdString();

    auto* root = new QWidget;
    auto owner = std::make_unique<app::TalveroApp>(root);
    app::TalveroApp& app = *owner;
    root->show();
    if (!QTest::qWaitForWindowExposed(root, 5000)) std::printf("view: the window was not exposed\n");
    console::LogEdit* view = app.controls().log_text;
    view->set_lines_per_block(per_block);
    const long rss_empty = rss_kb();

    // Filled the way the program fills it: received text on the log's queue, then shown.
    const auto t_fill = Clock::now();
    std::vector<std::string> lines_used = session_lines();
    lines_used.push_back(kLongLine);
    std::size_t queued = 0, next = 0;
    auto queue_lines = [&](std::size_t count) {
        std::string text;
        for (std::size_t j = 0; j < count; ++j) {
            std::string line = lines_used[next++ % lines_used.size()];
            if (line_chars > prefix) line.resize(line_chars - prefix, '.');
            text.append(line).append("\r\n");
        }
        queued += count;
        app.link().log.received(text);
    };
    auto show_all = [&] {
        while (app.core()->log.show_queued()) {}
    };
    std::size_t small_drains = 0;
    while (queued < target) {
        // What one showing of the queue logs when batch lines came since the last.
        queue_lines(std::min<std::size_t>(batch, target - queued));
        show_all();
        // Events (the paints) as often as a window would get them.
        if (batch >= 10'000 || ++small_drains % 16 == 0) QCoreApplication::processEvents();
    }
    run_for(300ms);  // the last paints
    const double fill_s = ms(Clock::now() - t_fill) / 1000.0;
    const long rss_filled = rss_kb();
    const long peak_filled = peak_rss_kb();

    LoopGaps gaps;
    gaps.start();
    run_for(300ms);
    const double idle_gap = gaps.stop_ms();

    // Ctrl+F through the whole log from its top: a text found nowhere (every line read), and
    // one in the newest line.
    app.log(text::LogKind::Info, "line far down");
    ++queued;
    const std::size_t searched = queued;
    QTextCursor top(view->document());
    const auto t_miss = Clock::now();
    const bool missed =
        !console::find_in_log(*view->document(), QStringLiteral("AT+NOWHERE"), top, false, false);
    const double find_miss_ms = ms(Clock::now() - t_miss);
    const auto t_hit = Clock::now();
    const auto hit =
        console::find_in_log(*view->document(), QStringLiteral("line far down"), top, false, false);
    const double find_hit_ms = ms(Clock::now() - t_hit);
    (void)hit;

    // One showing of 100 lines, with the paint it causes.
    std::vector<double> drains;
    gaps.start();
    for (int k = 0; k < 21; ++k) {
        queue_lines(100);
        const auto t0 = Clock::now();
        app.core()->log.show_queued();
        drains.push_back(ms(Clock::now() - t0));
        run_for(20ms);
    }
    const double drain_gap = gaps.stop_ms();

    // One line logged on the UI thread (a command sent, a note), which joins the last block.
    std::vector<double> singles;
    for (int k = 0; k < 21; ++k) {
        const auto t0 = Clock::now();
        app.log(text::LogKind::Tx, "AT+CSQ");
        singles.push_back(ms(Clock::now() - t0));
        run_for(5ms);
    }
    queued += singles.size();

    std::printf("  find through %zu lines: no match %.0f ms%s, the newest line from the top %.0f ms\n",
                searched, find_miss_ms, missed ? "" : " (found?)", find_hit_ms);

    // Each resize changes the width (and so the wrapping); the stall is the longest the
    // event loop was held from the resize until 300 ms after the view had its new width.
    std::vector<double> stalls, applied, own, own_cpu;
    std::vector<long> faults;
    ViewTime view_time(view);
    for (int k = 0; k < resizes; ++k) {
        const QSize size = k % 2 == 0 ? QSize(1100, 700) : QSize(900, 600);
        const int old_width = view->viewport()->width();
        gaps.start();
        view_time.start();
        const long faults0 = minor_faults();
        const auto t0 = Clock::now();
        root->resize(size);
        const bool changed = run_until([&] { return view->viewport()->width() != old_width; }, 10s, 1ms);
        const double t_applied = ms(Clock::now() - t0);
        run_for(300ms);
        stalls.push_back(gaps.stop_ms());
        faults.push_back(minor_faults() - faults0);
        own.push_back(view_time.stop_ms());
        own_cpu.push_back(view_time.cpu_ms());
        applied.push_back(t_applied);
        if (!changed) std::printf("  resize %d: the view kept its width %d\n", k, old_width);
    }
    const long rss_after = rss_kb();
    const long peak_after = peak_rss_kb();
    const auto held = static_cast<std::size_t>(view->line_count());

    std::printf(
        "view on %s, %d lines a block: %zu lines of %zu (%s, %zu a drain, filled in %.1f s); RSS empty %.0f "
        "MB, filled %.0f MB (peak %.0f MB), after %d resizes %.0f MB (peak %.0f MB)\n",
        platform.c_str(), per_block, held, queued,
        line_chars > prefix ? fmt("%zu characters each", line_chars).c_str() : "the session's lines", batch,
        fill_s, rss_empty / 1024.0, rss_filled / 1024.0, peak_filled / 1024.0, resizes, rss_after / 1024.0,
        peak_after / 1024.0);
    std::printf(
        "  event loop idle: longest gap %.1f ms; around the drains %.1f ms (a drain itself: median %.2f, "
        "longest %.2f ms); one line logged: median %.3f ms; per resize, stall / width applied after (ms):",
        idle_gap, drain_gap, percentile(drains, 50), percentile(drains, 100), percentile(singles, 50));
    for (std::size_t k = 0; k < stalls.size(); ++k) std::printf(" %.0f/%.0f", stalls[k], applied[k]);
    std::printf("\n  the view's own resize and paint time per resize, wall / UI thread CPU (ms):");
    for (std::size_t k = 0; k < own.size(); ++k) std::printf(" %.1f/%.1f", own[k], own_cpu[k]);
    std::printf("\n  page faults on the UI thread per resize:");
    for (const long f : faults) std::printf(" %ld", f);
    const std::size_t store_bytes = 1100u * 700u * 4u;
    std::printf(
        " (a %zu KiB backing store is %zu pages; touching that much fresh memory here takes %.1f ms)\n",
        store_bytes / 1024, (store_bytes + 4095) / 4096, fresh_memory_ms(store_bytes));
    const double first = stalls.empty() ? 0 : stalls.front();
    const double median = percentile(stalls, 50);
    const double worst = percentile(stalls, 100);
    const double own_first = own_cpu.empty() ? 0 : own_cpu.front();
    const double own_worst = percentile(own_cpu, 100);
    // For bench/run.sh's side-by-side table: lines a block, lines, characters a line (0: the
    // session's), peak MB, first / median / longest resize stall, median drain (ms), the
    // view's own first / longest, idle gap.
    // (The side-by-side table holds the fills of a flood.)
    if (batch == 10'000)
        std::printf("VIEW\t%d\t%zu\t%zu\t%.0f\t%.1f\t%.1f\t%.1f\t%.2f\t%.1f\t%.1f\t%.1f\n", per_block, target,
                    line_chars > prefix ? line_chars : 0, peak_after / 1024.0, first, median, worst,
                    percentile(drains, 50), own_first, own_worst, idle_gap);

    if (table) {
        const std::string lines_text =
            target >= 1'000'000 ? fmt("%zuM", target / 1'000'000) : fmt("%zuk", target / 1000);
        const std::string where =
            " (" + platform + ", " + lines_text + " lines" +
            (line_chars > prefix ? fmt(" of %zu characters", line_chars) : std::string()) +
            (batch != 10'000 ? fmt(", logged %zu at a time", batch) : std::string()) + ")";
        // A million lines must stay small and quick; ten million must still work.
        const bool huge = target >= 10'000'000;
        // 64-character lines: 128 MB of text alone, and an empty window of about 32 MB.
        const long max_mb = huge ? 1536 : line_chars >= 64 ? 190 : 150;
        const double max_ms = huge ? 100.0 : 20.0;
        const std::string mb_goal = fmt("<= %ld MB", max_mb), ms_goal = fmt("<= %.0f ms", max_ms);
        row("view peak RSS through " + std::to_string(resizes) + " resizes" + where,
            fmt("%.0f MB", peak_after / 1024.0), mb_goal, verdict(peak_after <= max_mb * 1024));
        row("window stall of one resize, first / median / longest" + where,
            fmt("%.0f / %.0f / %.0f ms (idle %.0f)", first, median, worst, idle_gap), ms_goal,
            verdict(worst <= max_ms));
        row("the view's own CPU time in one resize, first / longest" + where,
            fmt("%.1f / %.1f ms", own_first, own_worst), ms_goal, verdict(own_worst <= max_ms));
        row("Ctrl+F through the whole log, no match" + where, fmt("%.0f ms", find_miss_ms), "<= 500 ms",
            verdict(find_miss_ms <= 500));
        row("view keeps every line" + where, fmt("%zu of %zu", held, queued), "all", verdict(held == queued));
    }
    owner.reset();
    delete root;
    return held == queued ? 0 : 1;
}

}  // namespace talvero::bench
