// The log view with a million lines in a real window (bench/run.sh runs this one on the
// xcb platform under Xvfb): the memory it takes, and how long one resize of the window
// holds up the event loop, since a new width makes the view wrap its lines anew.

#include "app/talvero_app.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace talvero::bench {

namespace {

// The process's resident memory now (VmRSS) in KiB.
long rss_kb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(4096, '\n');
    }
    return -1;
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

// Lines as a session puts them in the log (the drain benchmark's), with a long one now
// and then, which wraps.
const char* const kLines[] = {"AT+CSQ", "", "+CSQ: 15,99", "", "OK", "+CGACT: 1,1", "+CPIN: READY",
                              "+SHREQ: \"GET\",200,5", "+SHREAD: 5", "talvero test page",
                              "*PSUTTZ: 23/03/12,22:09:23\",\"+04\",0", "+CGEV: ME PDN ACT 1",
                              "<html><head><title>Example Domain</title><meta charset=\"utf-8\" /><meta "
                              "http-equiv=\"Content-type\" content=\"text/html; charset=utf-8\" /><meta "
                              "name=\"viewport\" content=\"width=device-width, initial-scale=1\" />"};

}  // namespace

int bench_view(int argc, char** argv)
{
    const auto target = static_cast<std::size_t>(option(argc, argv, "--lines", 1'000'000));
    const int resizes = static_cast<int>(option(argc, argv, "--resizes", 5));
    const std::string platform = QGuiApplication::platformName().toStdString();

    auto* root = new QWidget;
    auto owner = std::make_unique<app::TalveroApp>(root);
    app::TalveroApp& app = *owner;
    root->show();
    if (!QTest::qWaitForWindowExposed(root, 5000)) std::printf("view: the window was not exposed\n");
    QPlainTextEdit* view = app.controls().log_text;
    const long rss_empty = rss_kb();

    // Filled the way the program fills it: records on rx_queue, taken by the drain.
    const auto t_fill = Clock::now();
    std::size_t queued = 0, next = 0;
    while (queued < target) {
        std::string text;
        const std::size_t count = std::min<std::size_t>(10'000, target - queued);
        for (std::size_t j = 0; j < count; ++j) text.append(kLines[next++ % std::size(kLines)]).append("\r\n");
        queued += count;
        app.link().rx_queue.push({console::LogKind::Rx, std::move(text)});
        while (!app.link().rx_queue.empty()) app.flush_rx_queue();
        QCoreApplication::processEvents();
    }
    QTest::qWait(300);  // the last paints
    const double fill_s = ms(Clock::now() - t_fill) / 1000.0;
    const auto held = static_cast<std::size_t>(view->document()->blockCount());
    const long rss_filled = rss_kb();
    const long peak_filled = peak_rss_kb();

    LoopGaps gaps;
    gaps.start();
    QTest::qWait(300);
    const double idle_gap = gaps.stop_ms();

    // Each resize changes the width (and so the wrapping); the stall is the longest the
    // event loop was held from the resize until 300 ms after the view had its new width.
    std::vector<double> stalls, applied;
    for (int k = 0; k < resizes; ++k) {
        const QSize size = k % 2 == 0 ? QSize(1100, 700) : QSize(900, 600);
        const int old_width = view->viewport()->width();
        gaps.start();
        const auto t0 = Clock::now();
        root->resize(size);
        const bool changed = run_until([&] { return view->viewport()->width() != old_width; }, 10s, 1ms);
        const double t_applied = ms(Clock::now() - t0);
        QTest::qWait(300);
        stalls.push_back(gaps.stop_ms());
        applied.push_back(t_applied);
        if (!changed) std::printf("  resize %d: the view kept its width %d\n", k, old_width);
    }
    const long rss_after = rss_kb();
    const long peak_after = peak_rss_kb();

    std::printf("view on %s: %zu lines of %zu (filled in %.1f s); RSS empty %.0f MB, filled %.0f MB (peak %.0f MB), "
                "after %d resizes %.0f MB (peak %.0f MB)\n",
                platform.c_str(), held, queued, fill_s, rss_empty / 1024.0, rss_filled / 1024.0, peak_filled / 1024.0,
                resizes, rss_after / 1024.0, peak_after / 1024.0);
    std::printf("  event loop idle: longest gap %.1f ms; per resize, stall / width applied after (ms):", idle_gap);
    for (std::size_t k = 0; k < stalls.size(); ++k) std::printf(" %.0f/%.0f", stalls[k], applied[k]);
    std::printf("\n");

    const std::string lines_text = target >= 1'000'000 ? fmt("%zuM", target / 1'000'000) : fmt("%zuk", target / 1000);
    const std::string where = " (" + platform + ", " + lines_text + " lines)";
    row("view peak RSS" + where, fmt("%.0f MB", peak_after / 1024.0), "< 400 MB", verdict(peak_after < 400 * 1024));
    row("view stall of one resize, median / max" + where,
        fmt("%.0f / %.0f ms", percentile(stalls, 50), percentile(stalls, 100)), "<= 100 ms",
        verdict(percentile(stalls, 50) <= 100.0));
    owner.reset();
    delete root;
    return held == queued ? 0 : 1;
}

}  // namespace talvero::bench
