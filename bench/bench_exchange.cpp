// How quickly the program answers the module, through the real window (offscreen) and the
// real serial code, with the simulated module on a pseudo-terminal.

#include "app/talvero_app.h"
#include "bench/bench_support.h"
#include "link/link_state.h"
#include "link/reader.h"
#include "serial/serial_port.h"
#include "tools/modem/modem_sim.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <thread>

namespace talvero::bench {

namespace {

// The wire of the HTTP sequence by index; the steps after which the program sends the next
// line as soon as the answer is in (a command wait), not after a fixed pause.
constexpr std::size_t kHttpLines = 19;
bool next_follows_an_answer(std::size_t i)
{
    // 6: AT+CGACT=1,1 then a pause, 7: AT+CGACT? then a pause and a drain; 17 is the last.
    return i != 6 && i != 7 && i + 1 < kHttpLines;
}

const char* const kWire[kHttpLines] = {
    "AT",         "ATE0",         "AT+CPIN?",      "AT+CREG?",          "AT+CGATT=1",
    "AT+CGDCONT", "AT+CGACT=1,1", "AT+CGACT?",     "AT+CGPADDR",        "AT+CNACT?",
    "AT+SHDISC",  "AT+SHINIT",    "AT+SHCONF URL", "AT+SHCONF BODYLEN", "AT+SHCONF HEADERLEN",
    "AT+SHCONN",  "AT+SHREQ",     "AT+SHREAD",     "AT+SHDISC"};

}  // namespace

int bench_reaction(int argc, char** argv)
{
    const int runs = static_cast<int>(option(argc, argv, "--runs", 20));
    const auto delay = std::chrono::milliseconds(static_cast<int>(option(argc, argv, "--delay", 20)));

    // Only the activation poll's fixed pauses are shortened; the exchange's waits and the
    // reader's read window stay as the program has them.
    Timings t;
    t.cgact_after_activate = 200ms;
    t.cgact_after_query = 100ms;
    t.cgact_retry_pause = 200ms;

    auto* root = new QWidget;
    auto owner = std::make_unique<app::TalveroApp>(root, t);
    app::TalveroApp& app = *owner;
    root->show();
    int complete = 0;
    int stopped = 0;
    Clock::time_point completed_at{};
    on_each_line(app, [&](const std::string& line) {
        if (line.find("[INFO] HTTP sequence complete.") != std::string::npos) {
            completed_at = Clock::now();
            ++complete;
        }
        if (line.find("[INFO] Reader thread stopped") != std::string::npos) ++stopped;
    });

    std::vector<double> all;
    std::vector<double> totals;  // per run: the waited steps together
    std::map<std::size_t, std::vector<double>> by_step;
    int anomalies = 0;
    for (int run = 0; run < runs; ++run) {
        sim::ModemSim sim(module_with_delay(delay));
        sim.start();
        if (!connect_window(app, sim.device_path())) {
            std::fprintf(stderr, "could not connect to %s\n", sim.device_path().c_str());
            return 1;
        }
        answer_prompts({"http://example.com/bench", "internet"});
        app.send_http_sequence();
        if (!run_until([&] { return complete == run + 1; }, 120s)) {
            std::fprintf(stderr, "run %d: the HTTP sequence did not complete\n", run);
            return 1;
        }
        const sim::Record rec = sim.record();
        if (rec.lines.size() != kHttpLines) {
            std::fprintf(stderr, "run %d: %zu lines on the wire, not %zu\n", run, rec.lines.size(),
                         kHttpLines);
            ++anomalies;
        }
        auto result_of = [&](std::size_t i, Clock::time_point before) -> const sim::FinalResult* {
            const sim::FinalResult* found = nullptr;
            for (const auto& r : rec.results) {
                if (r.line == i && r.written <= before) found = &r;
            }
            return found;
        };
        double total = 0;
        int steps = 0;
        for (std::size_t i = 0; i + 1 < rec.lines.size() && i + 1 < kHttpLines; ++i) {
            if (!next_follows_an_answer(i)) continue;
            const sim::FinalResult* result = result_of(i, rec.lines[i + 1].first_byte);
            if (!result) {
                ++anomalies;
                continue;
            }
            const double reaction = ms(rec.lines[i + 1].first_byte - result->written);
            all.push_back(reaction);
            by_step[i].push_back(reaction);
            total += reaction;
            ++steps;
        }
        // The last waited step has no next command: its end is the line that says so.
        if (const sim::FinalResult* last = result_of(kHttpLines - 1, completed_at);
            last && rec.lines.size() == kHttpLines) {
            const double reaction = ms(completed_at - last->written);
            by_step[kHttpLines - 1].push_back(reaction);
            total += reaction;
            ++steps;
        }
        if (steps == static_cast<int>(kHttpLines) - 2) {  // every step but the two of the activation poll
            totals.push_back(total);
        } else {
            ++anomalies;
        }
        app.disconnect();
        run_until([&] { return stopped == run + 1; }, 10s);
        sim.stop();
    }

    std::printf("reaction: %d HTTP sequences, module delay %lld ms on every command (not counted), "
                "%d anomalies\n",
                runs, static_cast<long long>(delay.count()), anomalies);
    std::printf("  %-34s %12s %12s\n", "step", "median", "max");
    for (const auto& [i, v] : by_step) {
        const char* what = i + 1 == kHttpLines ? "AT+SHDISC (last, to its log line)" : kWire[i];
        std::printf("  %-34s %9.2f ms %9.2f ms\n", what, percentile(v, 50), percentile(v, 100));
    }
    std::printf("  median %.3f, p90 %.3f, p99 %.3f, max %.3f ms over %zu reactions; 17 steps per run %.1f "
                "(median) %.1f (max) ms\n",
                percentile(all, 50), percentile(all, 90), percentile(all, 99), percentile(all, 100),
                all.size(), percentile(totals, 50), percentile(totals, 100));
    const double median = percentile(all, 50), p99 = percentile(all, 99);
    row("reaction median", fmt("%.3f ms", median), "<= 0.3 ms", verdict(median <= 0.3));
    row("reaction p90", fmt("%.3f ms", percentile(all, 90)), "-", "-");
    row("reaction p99", fmt("%.3f ms", p99), "<= 2 ms", verdict(p99 <= 2.0));
    row("HTTP path, 17 waited steps per run (median)", fmt("%.1f ms", percentile(totals, 50)), "<= 50 ms",
        verdict(percentile(totals, 50) <= 50.0));
    owner.reset();
    delete root;
    return 0;
}

int bench_round_trip(int argc, char** argv)
{
    const int sends = static_cast<int>(option(argc, argv, "--sends", 50));
    const auto delay = std::chrono::milliseconds(static_cast<int>(option(argc, argv, "--delay", 5)));

    sim::ModemSim sim(module_with_delay(delay));
    sim.start();
    auto* root = new QWidget;
    auto owner = std::make_unique<app::TalveroApp>(root);
    app::TalveroApp& app = *owner;
    root->show();
    if (!connect_window(app, sim.device_path())) return 1;

    Clock::time_point seen{};
    bool armed = false;
    on_each_line(app, [&](const std::string& line) {
        if (armed && line.find("] [INFO] 'AT' \u2192 OK (attempt 1)") != std::string::npos) {
            seen = Clock::now();
            armed = false;
        }
    });
    app.controls().manual_entry->setText(QStringLiteral("AT"));
    std::vector<double> trips, wired;
    for (int i = 0; i < sends; ++i) {
        armed = true;
        const auto t0 = Clock::now();
        QTest::mouseClick(app.controls().manual_send_btn, Qt::LeftButton);
        if (!run_until([&] { return !armed; }, 10s)) {
            std::fprintf(stderr, "send %d: no outcome line\n", i);
            return 1;
        }
        trips.push_back(ms(seen - t0));
        // The same command on the wire: from the click to the module's answer written.
        const sim::Record rec = sim.record();
        for (const auto& r : rec.results) {
            if (r.line + 1 == rec.lines.size()) wired.push_back(ms(r.written - t0));
        }
        run_until([] { return false; }, 30ms);  // the echo and answer are logged; the line is quiet
    }
    std::printf(
        "round trip: %d sends of AT, module delay %lld ms; to the outcome shown: min %.1f ms, max %.1f ms; "
        "to the answer on the wire: median %.1f ms\n",
        sends, static_cast<long long>(delay.count()), percentile(trips, 0), percentile(trips, 100),
        percentile(wired, 50));
    const std::string where = fmt(" (module delay %lld ms)", static_cast<long long>(delay.count()));
    row("manual round trip to the answer on the wire, median" + where, fmt("%.1f ms", percentile(wired, 50)),
        "-", "-");
    // Sent 30 ms apart, the view shows them paced: a few showings a second.
    row("manual round trip to the outcome shown, median / p99" + where,
        fmt("%.1f / %.1f ms", percentile(trips, 50), percentile(trips, 99)), "-", "-");
    QTest::mouseClick(app.controls().disconnect_btn, Qt::LeftButton);
    owner.reset();
    delete root;
    return 0;
}

}  // namespace talvero::bench
