// What the log costs the program as seen from the wire: how soon the next command of the HTTP
// sequence follows the module's final result with 0, 100k and 1M lines already in the log,
// the view with a block per line and the view as built side by side in one run; and the CPU
// a chatty module costs the whole program (a line every 50 ms), from /proc.

#include "app/talvero_app.h"
#include "bench/bench_support.h"
#include "console/log_edit.h"
#include "console/qt_text.h"
#include "tests/support/process.h"
#include "tools/modem/modem_sim.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace talvero::bench {

namespace {

// The steps after which the next line goes out as soon as the answer is in (not after a
// fixed pause): all but AT+CGACT=1,1 (6), AT+CGACT? (7) and the last (18).
constexpr std::size_t kHttpLines = 19;
bool answer_then_next(std::size_t i)
{
    return i != 6 && i != 7 && i + 1 < kHttpLines;
}

// One window with its log, and the count of finished HTTP sequences seen in it.
struct Window {
    explicit Window(int lines_per_block, const Timings& t) : root(new QWidget)
    {
        app = std::make_unique<app::TalveroApp>(root, t);
        root->resize(1000, 700);
        root->show();
        app->controls().log_text->set_lines_per_block(lines_per_block);
        on_each_line(*app, [this](const std::string& line) {
            if (line.find("[INFO] HTTP sequence complete.") != std::string::npos) ++complete;
            if (line.find("[INFO] Reader thread stopped") != std::string::npos) ++stopped;
        });
    }
    ~Window()
    {
        app.reset();
        delete root;
    }
    // Logs lines until the view holds total of them, as the drain logs a flood.
    void fill_to(std::size_t total)
    {
        console::LogEdit* view = app->controls().log_text;
        const auto& lines = session_lines();
        while (filled < total) {
            QStringList batch;
            const std::string stamp = console::timestamp();
            for (std::size_t j = 0; j < 2000 && filled < total; ++j, ++filled)
                batch << console::to_qt(
                    console::format_line(stamp, text::LogKind::Rx, lines[filled % lines.size()]));
            view->append_lines(batch.join(QLatin1Char('\n')));
            QCoreApplication::processEvents();
        }
    }
    // One HTTP sequence against a fresh module; the reactions of its waited steps (ms), or
    // none when the wire was not as expected.
    std::vector<double> http_run(std::chrono::milliseconds delay)
    {
        sim::ModemSim sim(module_with_delay(delay));
        sim.start();
        if (!connect_window(*app, sim.device_path())) return {};
        const int before = complete;
        answer_prompts({"http://example.com/bench", "internet"});
        app->send_http_sequence();
        const bool done = run_until([&] { return complete > before; }, 120s);
        const sim::Record rec = sim.record();
        const int stopped_before = stopped;
        app->disconnect();
        run_until([&] { return stopped > stopped_before; }, 10s);
        sim.stop();
        if (!done || rec.lines.size() != kHttpLines) return {};
        std::vector<double> out;
        for (std::size_t i = 0; i + 1 < kHttpLines; ++i) {
            if (!answer_then_next(i)) continue;
            const sim::FinalResult* result = nullptr;
            for (const auto& r : rec.results) {
                if (r.line == i && r.written <= rec.lines[i + 1].first_byte) result = &r;
            }
            if (!result) return {};
            out.push_back(ms(rec.lines[i + 1].first_byte - result->written));
        }
        return out;
    }

    QWidget* root;
    std::unique_ptr<app::TalveroApp> app;
    std::size_t filled = 0;
    int complete = 0;
    int stopped = 0;
};

std::string size_label(std::size_t n)
{
    if (n >= 1'000'000) return fmt("%zuM", n / 1'000'000);
    if (n >= 1000) return fmt("%zuk", n / 1000);
    return std::to_string(n);
}

// The CPU time this process has used so far, all threads, in ms (utime + stime).
double process_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Each thread's CPU time so far (ms, from schedstat, in nanoseconds) by thread id, with its
// name.
std::map<int, std::pair<std::string, double>> thread_cpu_ms()
{
    std::map<int, std::pair<std::string, double>> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::ifstream sched(entry.path() / "schedstat");
        std::string name;
        std::getline(comm, name);
        double ns = 0;
        sched >> ns;
        out[std::stoi(entry.path().filename().string())] = {name, ns / 1e6};
    }
    return out;
}

// A pseudo-terminal whose device side a program opens, and a child process that writes a
// line of `chars` characters (CR LF included) to its other side every `period` (or, with a
// period of 0, `count` lines as fast as the line takes them). Forked so that its own CPU is
// not counted with the program's; it only writes and sleeps.
class ChattyModule {
public:
    ChattyModule(std::size_t chars, std::chrono::milliseconds period, std::chrono::seconds run_for,
                 long count = 0)
    {
        int slave = -1;
        char name[128] = {};
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        path_ = name;
        std::string line(chars >= 2 ? chars - 2 : 0, 'x');
        for (std::size_t i = 0; i < line.size(); ++i)
            line[i] = "+CGEV: ME PDN ACT 1, 0123456789abcdef "[i % 38];
        line += "\r\n";
        const long periods = period.count() > 0 ? run_for / period : 0;
        if (period.count() > 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        if (::pipe(go_) != 0) return;
        child_ = fork();
        if (child_ == 0 && period.count() == 0) {
            // Once the program has opened the line (an open discards what came before), as
            // fast as the line takes them: the writes block while the pseudo-terminal is full.
            char go = 0;
            if (::read(go_[0], &go, 1) != 1) _exit(1);
            std::string burst;
            for (long k = 0; k < count; ++k) {
                burst += line;
                if (burst.size() >= 64 * 1024 || k + 1 == count) {
                    for (std::size_t done = 0; done < burst.size();) {
                        const ssize_t n = ::write(master_, burst.data() + done, burst.size() - done);
                        if (n <= 0) _exit(1);
                        done += static_cast<std::size_t>(n);
                    }
                    burst.clear();
                }
            }
            // Keeps the line up until killed.
            pause();
            _exit(0);
        }
        if (child_ == 0) {
            // Keeps the slave open, so that the line stays up when the program closes it.
            timespec next{};
            clock_gettime(CLOCK_MONOTONIC, &next);
            for (long k = 0; k < periods; ++k) {
                next.tv_nsec += static_cast<long>(std::chrono::nanoseconds(period).count());
                while (next.tv_nsec >= 1'000'000'000) {
                    next.tv_nsec -= 1'000'000'000;
                    ++next.tv_sec;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                if (::write(master_, line.data(), line.size()) < 0 && errno != EAGAIN) break;
                // What the program sends back is read and dropped.
                char sink[256];
                while (::read(master_, sink, sizeof sink) > 0) {}
            }
            _exit(0);
        }
        slave_ = slave;
    }
    ~ChattyModule()
    {
        if (child_ > 0) {
            kill(child_, SIGTERM);
            waitpid(child_, nullptr, 0);
        }
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
        for (int fd : go_) {
            if (fd >= 0) close(fd);
        }
    }
    ChattyModule(const ChattyModule&) = delete;
    ChattyModule& operator=(const ChattyModule&) = delete;

    bool ok() const { return child_ > 0; }
    const std::string& path() const { return path_; }
    // Lets a burst begin (the program has opened the line).
    void start()
    {
        const char go = 1;
        if (::write(go_[1], &go, 1) != 1) std::printf("the module could not be started\n");
    }
    // Waits for the writer to finish its lines.
    void wait()
    {
        if (child_ > 0) waitpid(child_, nullptr, 0);
        child_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    int go_[2] = {-1, -1};
    pid_t child_ = -1;
    std::string path_;
};

}  // namespace

int bench_reaction_log(int argc, char** argv)
{
    const int runs = static_cast<int>(option(argc, argv, "--runs", 8));
    const auto largest = static_cast<std::size_t>(option(argc, argv, "--lines", 1'000'000));
    const auto delay = std::chrono::milliseconds(static_cast<int>(option(argc, argv, "--delay", 20)));
    Timings t;
    t.cgact_after_activate = 200ms;
    t.cgact_after_query = 100ms;
    t.cgact_retry_pause = 200ms;

    // 0: a block per line (the view as it was), 1: as built. The runs alternate between
    // them, so both meet the same load on the machine.
    const char* const kName[2] = {"a block per line", "as built"};
    Window views[2] = {Window(1, t), Window(console::kDefaultLinesPerBlock, t)};
    if (!QTest::qWaitForWindowExposed(views[1].root, 5000))
        std::printf("reaction-log: a window was not exposed\n");
    std::vector<std::size_t> sizes = {0, 100'000, 1'000'000};
    while (!sizes.empty() && sizes.back() > largest) sizes.pop_back();
    if (sizes.back() < largest) sizes.push_back(largest);

    std::printf("reaction-log on %s: module's last byte of a final result -> first byte of the next "
                "command, HTTP sequence, %d runs per view and log size, module delay %lld ms (not counted)\n",
                QGuiApplication::platformName().toStdString().c_str(), runs,
                static_cast<long long>(delay.count()));
    std::printf("  %-10s %-18s %8s %8s %8s %8s %6s\n", "log holds", "view", "median", "p90", "p99", "max",
                "count");
    for (const std::size_t size : sizes) {
        for (Window& w : views) w.fill_to(size);
        run_for(300ms);
        std::vector<double> all[2];
        int anomalies = 0;
        for (int run = 0; run < 2 * runs; ++run) {
            const int m = run % 2;
            const std::vector<double> r = views[m].http_run(delay);
            if (r.empty()) ++anomalies;
            all[m].insert(all[m].end(), r.begin(), r.end());
        }
        for (int m = 0; m < 2; ++m) {
            std::printf("  %-10s %-18s %8.2f %8.2f %8.2f %8.2f %6zu\n", size_label(size).c_str(), kName[m],
                        percentile(all[m], 50), percentile(all[m], 90), percentile(all[m], 99),
                        percentile(all[m], 100), all[m].size());
        }
        if (anomalies) std::printf("  %d runs left out (the wire was not the sequence's)\n", anomalies);
        std::printf("REACTION\t%s\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\n", size_label(size).c_str(),
                    percentile(all[0], 50), percentile(all[0], 90), percentile(all[0], 99),
                    percentile(all[1], 50), percentile(all[1], 90), percentile(all[1], 99));
        const double med = percentile(all[1], 50), p99 = percentile(all[1], 99);
        row("reaction median / p99 with " + size_label(size) + " lines logged, block per line -> as built",
            fmt("%.2f / %.2f -> %.2f / %.2f ms", percentile(all[0], 50), percentile(all[0], 99), med, p99),
            "<= 0.3 / 2 ms", verdict(med <= 0.3 && p99 <= 2.0));
    }
    return 0;
}

int bench_chatty(int argc, char** argv)
{
    const auto seconds = std::chrono::seconds(static_cast<int>(option(argc, argv, "--seconds", 60)));
    const auto period = std::chrono::milliseconds(static_cast<int>(option(argc, argv, "--period", 50)));
    const auto chars = static_cast<std::size_t>(option(argc, argv, "--chars", 40));
    const int per_block =
        static_cast<int>(option(argc, argv, "--lines-per-block", console::kDefaultLinesPerBlock));
    const auto lines_before = static_cast<std::size_t>(option(argc, argv, "--lines", 0));

    Window w(per_block, Timings{});
    if (!QTest::qWaitForWindowExposed(w.root, 5000)) std::printf("chatty: the window was not exposed\n");
    w.fill_to(lines_before);
    // One second more than measured: the window settles first.
    ChattyModule module(chars, period, seconds + 1s);
    if (!module.ok()) {
        std::printf("chatty: no pseudo-terminal\n");
        return 1;
    }
    if (!connect_window(*w.app, module.path())) {
        std::printf("chatty: could not connect to %s\n", module.path().c_str());
        return 1;
    }
    run_for(1s);
    const auto threads0 = thread_cpu_ms();
    const double cpu0 = process_cpu_ms();
    const auto t0 = Clock::now();
    run_for(std::chrono::duration_cast<std::chrono::milliseconds>(seconds));
    const double cpu = process_cpu_ms() - cpu0;
    const double wall = ms(Clock::now() - t0);
    const auto threads1 = thread_cpu_ms();
    const std::size_t held = static_cast<std::size_t>(w.app->controls().log_text->line_count());
    w.app->disconnect();
    module.wait();
    const double share = 100.0 * cpu / wall;
    const double lines = wall / static_cast<double>(period.count());
    std::printf(
        "chatty on %s, %d lines a block: a %zu-character line every %lld ms for %.0f s with %s lines "
        "logged before: the program used %.0f ms of CPU, %.2f %% of one core, %.2f ms a line (the view "
        "holds %zu lines)\n",
        QGuiApplication::platformName().toStdString().c_str(), per_block, chars,
        static_cast<long long>(period.count()), wall / 1000, size_label(lines_before).c_str(), cpu, share,
        cpu / lines, held);
    std::printf("  by thread (ms):");
    for (const auto& [tid, named] : threads1) {
        const auto before = threads0.find(tid);
        const double used = named.second - (before == threads0.end() ? 0.0 : before->second.second);
        if (used >= 0.5) std::printf(" %s%s %.0f,", tid == getpid() ? "UI " : "", named.first.c_str(), used);
    }
    std::printf("\n");
    std::printf("CHATTY\t%d\t%.2f\t%.3f\n", per_block, share, cpu / lines);
    return 0;
}

// A million lines received with nobody typing: what the whole process holds once the view has
// them, beside what the empty window held. The view alone holds such lines in the figures of
// `talvero_bench view`; anything more is what the program keeps of received text elsewhere.
int bench_received(int argc, char** argv)
{
    const auto count = static_cast<long>(option(argc, argv, "--lines", 1'000'000));
    const auto chars = static_cast<std::size_t>(option(argc, argv, "--chars", 64));

    Window w(console::kDefaultLinesPerBlock, Timings{});
    if (!QTest::qWaitForWindowExposed(w.root, 5000)) std::printf("received: the window was not exposed\n");
    run_for(300ms);
    const long rss_empty = test::status_kb("VmRSS");
    // Lines of `chars` characters in the view, as the view's own benchmark counts them: the
    // stamp and kind, then the text received, which comes with its CR LF.
    const std::size_t prefix = console::format_line(console::timestamp(), text::LogKind::Rx, "").size();
    const std::size_t wire = (chars > prefix ? chars - prefix : 0) + 2;
    ChattyModule module(wire, 0ms, 0s, count);
    if (!module.ok()) {
        std::printf("received: no pseudo-terminal\n");
        return 1;
    }
    const auto t0 = Clock::now();
    if (!connect_window(*w.app, module.path())) {
        std::printf("received: could not connect to %s\n", module.path().c_str());
        return 1;
    }
    module.start();
    console::LogEdit* view = w.app->controls().log_text;
    const auto wanted = static_cast<qsizetype>(count) + 1;  // and "Connected to ..."
    bool all = false;
    while (!all && Clock::now() - t0 < 600s) {
        run_for(500ms);
        all = view->line_count() >= wanted;
    }
    const double took = ms(Clock::now() - t0) / 1000.0;
    run_for(300ms);
    const long rss = test::status_kb("VmRSS");
    const long peak = test::peak_rss_kb();
    const qsizetype held = view->line_count();
    w.app->disconnect();
    std::printf("received on %s: %ld lines of %zu bytes (%zu characters in the view) from a pseudo-terminal "
                "in %.1f s; the view holds %lld lines; RSS %.0f MB (empty window %.0f MB), peak %.0f MB\n",
                QGuiApplication::platformName().toStdString().c_str(), count, wire, chars, took,
                static_cast<long long>(held), rss / 1024.0, rss_empty / 1024.0, peak / 1024.0);
    row(fmt("peak memory, %ld received lines of %zu characters, nobody typing", count, chars),
        fmt("%.0f MB (empty window %.0f MB)", peak / 1024.0, rss_empty / 1024.0), "<= 190 MB",
        verdict(all && peak <= 190 * 1024));
    return all ? 0 : 1;
}

// Writes the chatty module's lines to a pseudo-terminal for another program (CuteCom) to
// show, printing its device first; how much CPU that program took is read by bench/run.sh.
int bench_feed(int argc, char** argv)
{
    const auto seconds = std::chrono::seconds(static_cast<int>(option(argc, argv, "--seconds", 60)));
    const auto period = std::chrono::milliseconds(static_cast<int>(option(argc, argv, "--period", 50)));
    const auto chars = static_cast<std::size_t>(option(argc, argv, "--chars", 40));
    ChattyModule module(chars, period, seconds);
    if (!module.ok()) return 1;
    std::printf("%s\n", module.path().c_str());
    std::fflush(stdout);
    module.wait();
    return 0;
}

}  // namespace talvero::bench
