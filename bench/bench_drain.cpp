// The log's drain as the view grows: one showing of the queued lines with 100 lines waiting,
// when the view already holds 10k, 100k and 1M lines, and the memory a 1M-line view takes.

#include "app/talvero_app.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QWidget>

#include <cstdio>
#include <map>
#include <memory>

namespace talvero::bench {

// Times how long the real window takes to show 100 queued lines once its log already holds many.
// One window serves every size: fill_to() tops the log up through the same queue and show_queued()
// that the timed part uses, so the view only grows from step to step. The running count of queued
// lines is what the view is checked against at the end, so every line has to come from text_of().
int bench_drain(int argc, char** argv)
{
    const auto largest = static_cast<std::size_t>(option(argc, argv, "--lines", 1'000'000));
    const int drains = static_cast<int>(option(argc, argv, "--drains", 21));

    auto* root = new QWidget;
    auto owner = std::make_unique<app::TalveroApp>(root);
    app::TalveroApp& app = *owner;
    root->show();
    QCoreApplication::processEvents();
    auto& queue = app.link().log;
    auto& log = app.core()->log;

    std::size_t lines = 0;  // lines queued so far, all of which the view must hold
    std::size_t chars = 0;
    std::size_t next = 0;
    // The session lines are taken in a cycle that carries on across calls. chars leaves out the
    // line ends, so the mean printed at the end is of text alone.
    auto text_of = [&](std::size_t count) {
        std::string text;
        for (std::size_t j = 0; j < count; ++j) {
            const std::string& line = session_lines()[next++ % session_lines().size()];
            text.append(line).append("\r\n");
            chars += line.size();
        }
        lines += count;
        return text;
    };
    // Lines from the timed drains count too: after the 10k step with 21 drains 12,100 are queued,
    // so reaching 100k takes 87,900 more, in eight pieces of 10,000 and one of 7,900.
    auto fill_to = [&](std::size_t target) {
        while (lines < target) {
            queue.received(text_of(std::min<std::size_t>(10'000, target - lines)));
            // Repeated until it returns false, so that the timed drain does not start with lines
            // left from the fill.
            while (log.show_queued()) {}
            QCoreApplication::processEvents();
        }
    };

    std::printf("drain of 100 queued lines (each received on its own, as the reader hands them on), "
                "median of %d:\n",
                drains);
    std::printf("  %-12s %12s %16s\n", "view holds", "drain (ms)", "drain+paint (ms)");
    std::map<std::size_t, double> cost;
    for (const std::size_t size : {std::size_t{10'000}, std::size_t{100'000}, std::size_t{1'000'000}}) {
        if (size > largest) break;
        const auto t_fill = Clock::now();
        fill_to(size);
        const double fill_ms = ms(Clock::now() - t_fill);
        std::vector<double> drain, painted;
        for (int k = 0; k < drains; ++k) {
            for (int j = 0; j < 100; ++j) queue.received(text_of(1));
            // The 100 lines are queued before the clock starts. Both figures count from t0, so the
            // painted one includes the drain.
            const auto t0 = Clock::now();
            log.show_queued();
            const auto t1 = Clock::now();
            QCoreApplication::processEvents();  // the repaint the drain asked for
            const auto t2 = Clock::now();
            drain.push_back(ms(t1 - t0));
            painted.push_back(ms(t2 - t0));
        }
        cost[size] = percentile(drain, 50);
        std::printf("  %-12zu %12.2f %16.2f   (filled in %.0f ms)\n", size, percentile(drain, 50),
                    percentile(painted, 50), fill_ms);
        const std::string held_text =
            size >= 1'000'000 ? fmt("%zuM", size / 1'000'000) : fmt("%zuk", size / 1000);
        // The sizes run upwards, so cost[10'000] is already set when the 1M row reads it: a 10k
        // median of 1.50 ms gives a limit of 3.00 ms.
        row("drain of 100 lines, view at " + held_text + " lines", fmt("%.2f ms", cost[size]),
            size == 1'000'000 ? fmt("<= 2 x 10k (%.2f ms)", 2 * cost[10'000]) : "-",
            size == 1'000'000 ? verdict(cost[size] <= 2 * cost[10'000]) : "-");
    }
    const auto held = static_cast<std::size_t>(app.controls().log_text->line_count());
    const long rss_kb = peak_rss_kb();
    std::printf("view holds %zu lines of %zu queued (mean %.1f characters of text each, before the time "
                "stamp); peak RSS %.0f MB\n",
                held, lines, static_cast<double>(chars) / static_cast<double>(lines), rss_kb / 1024.0);
    if (held != lines) std::printf("  the view lost lines: %zu of %zu\n", held, lines);
    if (largest >= 1'000'000) {
        row("peak RSS, view at 1M lines", fmt("%.0f MB", rss_kb / 1024.0), "< 400 MB",
            verdict(rss_kb < 400 * 1024));
    }
    row("view keeps every line", fmt("%zu of %zu", held, lines), "all", verdict(held == lines));
    // The app was built on root, so it goes while root still exists.
    owner.reset();
    delete root;
    return 0;
}

}  // namespace talvero::bench
