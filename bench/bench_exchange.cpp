// How quickly the program answers the module, through the real window (offscreen) and the
// real serial code, with the simulated module on a pseudo-terminal; and how long a command
// wait takes behind a backlog of text nobody took.

#include "app/talvero_app.h"
#include "bench/before.h"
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

// Connects the way TalveroApp::connect() does, but with the reader as it was before pieces
// were handed on at once.
bool connect_before(app::TalveroApp& app, const std::string& device)
{
    auto opened = serial::open_serial_port(device, 115200);
    if (!opened.port) return false;
    const auto core = app.core();
    core->link.serial.set(opened.port);
    core->link.read_thread_stop = false;
    std::thread([core, port = opened.port] { reader_loop_before(core->link, port); }).detach();
    return true;
}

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
    Clock::time_point completed_at{};
    on_each_line(app, [&](const std::string& line) {
        if (line.find("[INFO] HTTP sequence complete.") != std::string::npos) {
            completed_at = Clock::now();
            ++complete;
        }
        if (line.find("[INFO] Reader thread stopped") != std::string::npos) ++stopped;
    });

    // Index 0: the reader before (one chunk per quiet gap), 1: as built. The runs alternate,
    // so both meet the same load on the machine.
    const char* const kMode[2] = {"before", "after"};
    std::vector<double> all[2];
    std::vector<double> totals[2];  // per run: the 17 waited steps together
    std::map<std::size_t, std::vector<double>> by_step[2];
    int anomalies = 0;
    for (int run = 0; run < 2 * runs; ++run) {
        const int m = run % 2;
        sim::ModemSim sim(module_with_delay(delay));
        sim.start();
        const bool connected =
            m == 1 ? connect_window(app, sim.device_path()) : connect_before(app, sim.device_path());
        if (!connected) {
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
            all[m].push_back(reaction);
            by_step[m][i].push_back(reaction);
            total += reaction;
            ++steps;
        }
        // The last waited step has no next command: its end is the line that says so.
        if (const sim::FinalResult* last = result_of(kHttpLines - 1, completed_at);
            last && rec.lines.size() == kHttpLines) {
            const double reaction = ms(completed_at - last->written);
            by_step[m][kHttpLines - 1].push_back(reaction);
            total += reaction;
            ++steps;
        }
        if (steps == static_cast<int>(kHttpLines) - 2) {  // every step but the two of the activation poll
            totals[m].push_back(total);
        } else {
            ++anomalies;
        }
        app.disconnect();
        run_until([&] { return stopped == run + 1; }, 10s);
        sim.stop();
    }

    std::printf(
        "reaction: %d HTTP sequences per reader, module delay %lld ms on every command (not counted), "
        "%d anomalies\n",
        runs, static_cast<long long>(delay.count()), anomalies);
    std::printf("  %-22s %16s %16s\n", "after", "before: median", "after: median");
    for (const auto& [i, v] : by_step[1]) {
        const char* what = i + 1 == kHttpLines ? "AT+SHDISC (last, to its log line)" : kWire[i];
        std::printf("  %-22s %13.1f ms %13.1f ms\n", what, percentile(by_step[0][i], 50), percentile(v, 50));
    }
    for (int m = 0; m < 2; ++m) {
        std::printf(
            "  %s: median %.2f, p90 %.2f, p99 %.2f, max %.2f ms over %zu reactions; 17 steps per run %.1f "
            "(median) %.1f (max) ms\n",
            kMode[m], percentile(all[m], 50), percentile(all[m], 90), percentile(all[m], 99),
            percentile(all[m], 100), all[m].size(), percentile(totals[m], 50), percentile(totals[m], 100));
    }
    auto pair = [&](double before, double after, const char* unit) {
        return fmt("%.1f -> %.1f %s", before, after, unit);
    };
    const double median[2] = {percentile(all[0], 50), percentile(all[1], 50)};
    const double p99[2] = {percentile(all[0], 99), percentile(all[1], 99)};
    const double total[2] = {percentile(totals[0], 50), percentile(totals[1], 50)};
    row("reaction median, before -> after", pair(median[0], median[1], "ms"), "after <= 3 ms",
        verdict(median[1] <= 3.0));
    row("reaction p90, before -> after", pair(percentile(all[0], 90), percentile(all[1], 90), "ms"), "-",
        "-");
    row("reaction p99, before -> after", pair(p99[0], p99[1], "ms"), "after <= 10 ms",
        verdict(p99[1] <= 10.0));
    row("HTTP path, 17 waited steps per run (median), before -> after", pair(total[0], total[1], "ms"),
        "after <= 50 ms", verdict(total[1] <= 50.0));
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

namespace {

double thread_cpu_ms()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// "--mb 0.5,1,2" from the command line, or fallback.
std::vector<double> sizes_option(int argc, char** argv, std::vector<double> fallback)
{
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--mb") != 0) continue;
        std::vector<double> out;
        for (const char* p = argv[i + 1]; *p;) {
            char* end = nullptr;
            out.push_back(std::strtod(p, &end));
            if (end == p) break;
            p = *end == ',' ? end + 1 : end;
        }
        return out;
    }
    return fallback;
}

}  // namespace

int bench_backlog(int argc, char** argv)
{
    const std::vector<double> sizes = sizes_option(argc, argv, {0.5, 1, 2, 5});

    ReaderRig rig(module_with_delay(5ms));
    if (!rig.ok()) return 1;
    sim::ModemSim& sim = rig.sim;
    link::LinkState& state = rig.state;
    test::RecordingSink log;
    link::AtExchange at(state, log);  // the program's own timings: 5 s per attempt

    // Text nobody took: unsolicited lines, with near misses of both tokens but neither.
    const std::string lines = "\r\n+CGEV: ME PDN ACT 1\r\n\r\n+CEREG: 5\r\nERRO\r\nO K\r\n"
                              "*PSUTTZ: 24/05/01,10:00:00\",\"+08\",0\r\n";
    std::printf("backlog: a manual AT+CSQ, answered after 5 ms, with text not yet taken waiting in "
                "1024-byte chunks\n");
    std::printf("  %-8s %-7s %10s %10s %6s %7s\n", "untaken", "wait", "time (ms)", "CPU (ms)", "sends",
                "result");
    for (const double mb : sizes) {
        const auto bytes = static_cast<std::size_t>(mb * 1024 * 1024);
        std::string figures[2];
        bool after_ok = false;
        for (int m = 0; m < 2; ++m) {
            std::size_t queued = 0;
            while (queued < bytes) {
                std::string chunk;
                while (chunk.size() < 1024) chunk += lines;
                chunk.resize(std::min<std::size_t>(1024, bytes - queued));
                queued += chunk.size();
                state.response_buffer.push(std::move(chunk));
            }
            const std::size_t lines_before = sim.record().lines.size();
            const double cpu0 = thread_cpu_ms();
            const auto t0 = Clock::now();
            const bool ok = m == 1 ? bool(at.send_at_wait_retry("AT+CSQ"))
                                   : send_at_wait_retry_before(at, state, log, "AT+CSQ");
            const double took = ms(Clock::now() - t0);
            const double cpu = thread_cpu_ms() - cpu0;
            std::this_thread::sleep_for(100ms);  // the answers to any later send arrive
            const std::size_t sends = sim.record().lines.size() - lines_before;
            while (state.response_buffer.try_take()) {}
            std::printf("  %5.1f MB %-7s %10.1f %10.1f %6zu %7s\n", mb, m == 1 ? "after" : "before", took,
                        cpu, sends, ok ? "OK" : "failed");
            figures[m] = fmt("%.0f ms, %zu send%s", took, sends, sends == 1 ? "" : "s");
            if (m == 1) after_ok = ok && sends == 1;
        }
        row(fmt("wait with %.1f MB untaken, before -> after", mb), figures[0] + " -> " + figures[1],
            "after: 1 send", verdict(after_ok));
    }
    return 0;
}

}  // namespace talvero::bench
