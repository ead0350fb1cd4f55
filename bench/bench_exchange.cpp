// How quickly the program answers the module, through the real window (offscreen) and the
// real serial code, with the simulated module on a pseudo-terminal.

#include "app/talvero_app.h"
#include "bench/bench_support.h"
#include "tools/modem_sim.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <map>
#include <memory>

namespace talvero::bench {

namespace {

// Every delay of the module set to d, so the figures do not depend on which command it is.
sim::Scenario module_with_delay(std::chrono::milliseconds d)
{
    sim::Scenario s;
    for (auto& [key, value] : s.delays) value = d;
    // A server that answers at once: its result line follows the request's OK in the same
    // burst. Were it d later, inside the reader's quiet gap, the OK would be handed on only
    // once the line had been quiet after that line too, and the figure for AT+SHREQ would
    // show the gap twice rather than the program's reaction.
    s.delays["+SHREQ"] = 0ms;
    return s;
}

// The wire of the HTTP sequence by index; the steps after which the program sends the next
// line as soon as the answer is in (a command wait), not after a fixed pause.
constexpr std::size_t kHttpLines = 18;
bool next_follows_an_answer(std::size_t i)
{
    // 6: AT+CGACT=1,1 then a pause, 7: AT+CGACT? then a pause and a drain; 17 is the last.
    return i != 6 && i != 7 && i + 1 < kHttpLines;
}

const char* const kWire[kHttpLines] = {"AT", "ATE0", "AT+CPIN?", "AT+CREG?", "AT+CGATT=1", "AT+CGDCONT",
                                       "AT+CGACT=1,1", "AT+CGACT?", "AT+CGPADDR", "AT+SHDISC", "AT+SHINIT",
                                       "AT+SHCONF URL", "AT+SHCONF BODYLEN", "AT+SHCONF HEADERLEN",
                                       "AT+SHCONN", "AT+SHREQ", "AT+SHREAD", "AT+SHDISC"};

}  // namespace

int bench_reaction(int argc, char** argv)
{
    const int runs = static_cast<int>(option(argc, argv, "--runs", 20));
    const auto delay = std::chrono::milliseconds(static_cast<int>(option(argc, argv, "--delay", 20)));

    // Only the activation poll's fixed pauses are shortened; the exchange's chunk wait and
    // the reader's read window and quiet gap stay as the program has them.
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
    on_each_line(app, [&](const std::string& line) {
        if (line.find("[INFO] HTTP sequence complete.") != std::string::npos) ++complete;
        if (line.find("[INFO] Reader thread stopped") != std::string::npos) ++stopped;
    });

    std::vector<double> all;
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
        QTest::mouseClick(app.controls().http_btn, Qt::LeftButton);
        if (!run_until([&] { return complete == run + 1; }, 120s)) {
            std::fprintf(stderr, "run %d: the HTTP sequence did not complete\n", run);
            return 1;
        }
        const sim::Record rec = sim.record();
        if (rec.lines.size() != kHttpLines) {
            std::fprintf(stderr, "run %d: %zu lines on the wire, not %zu\n", run, rec.lines.size(), kHttpLines);
            ++anomalies;
        }
        for (std::size_t i = 0; i + 1 < rec.lines.size() && i + 1 < kHttpLines; ++i) {
            if (!next_follows_an_answer(i)) continue;
            const sim::FinalResult* result = nullptr;
            for (const auto& r : rec.results) {
                if (r.line == i && r.written <= rec.lines[i + 1].first_byte) result = &r;
            }
            if (!result) {
                ++anomalies;
                continue;
            }
            const double reaction = ms(rec.lines[i + 1].first_byte - result->written);
            all.push_back(reaction);
            by_step[i].push_back(reaction);
        }
        QTest::mouseClick(app.controls().disconnect_btn, Qt::LeftButton);
        run_until([&] { return stopped == run + 1; }, 10s);
        sim.stop();
    }

    std::printf("reaction: %d HTTP sequences, %zu transitions after an answer, module delay %lld ms on "
                "every command, %d anomalies\n",
                runs, all.size(), static_cast<long long>(delay.count()), anomalies);
    std::printf("  %-22s %8s %8s %8s\n", "after", "median", "p90", "max");
    for (const auto& [i, v] : by_step) {
        std::printf("  %-22s %8.1f %8.1f %8.1f\n", kWire[i], percentile(v, 50), percentile(v, 90),
                    percentile(v, 100));
    }
    const double median = percentile(all, 50), p90 = percentile(all, 90), p99 = percentile(all, 99);
    const std::string where = fmt(" (module delay %lld ms)", static_cast<long long>(delay.count()));
    row("reaction median" + where, fmt("%.1f ms", median), "<= 25 ms", verdict(median <= 25.0));
    row("reaction p90" + where, fmt("%.1f ms", p90), "-", "-");
    row("reaction p99" + where, fmt("%.1f ms", p99), "<= 50 ms", verdict(p99 <= 50.0));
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
    std::vector<double> trips;
    for (int i = 0; i < sends; ++i) {
        armed = true;
        const auto t0 = Clock::now();
        QTest::mouseClick(app.controls().manual_send_btn, Qt::LeftButton);
        if (!run_until([&] { return !armed; }, 10s)) {
            std::fprintf(stderr, "send %d: no outcome line\n", i);
            return 1;
        }
        trips.push_back(ms(seen - t0));
        run_until([] { return false; }, 30ms);  // the echo and answer are logged; the line is quiet
    }
    std::printf("round trip: %d sends of AT, module delay %lld ms; min %.1f ms, max %.1f ms\n", sends,
                static_cast<long long>(delay.count()), percentile(trips, 0), percentile(trips, 100));
    const std::string where = fmt(" (module delay %lld ms)", static_cast<long long>(delay.count()));
    row("manual round trip median" + where, fmt("%.1f ms", percentile(trips, 50)), "-", "-");
    row("manual round trip p99" + where, fmt("%.1f ms", percentile(trips, 99)), "-", "-");
    QTest::mouseClick(app.controls().disconnect_btn, Qt::LeftButton);
    owner.reset();
    delete root;
    return 0;
}

}  // namespace talvero::bench
