// Faults and load through the real parts: the window on the offscreen platform, the serial
// code on a pseudo-terminal, the simulated module (or a bare pty) on the other side. Each
// test checks what the operator sees and that nothing is lost.
//
// TALVERO_STRESS_SCALE (default 1) multiplies the cycle counts and flood sizes, so the
// sanitizer builds can run the same tests smaller.

#include "app/talvero_app.h"
#include "console/qt_text.h"
#include "link/reader.h"
#include "text/utf8.h"
#include "tests/support/log_sink.h"
#include "tests/support/process.h"
#include "tests/support/pty.h"
#include "tests/window_support/modal.h"
#include "tests/window_support/view.h"
#include "tests/window_support/module_window_fixture.h"
#include "tools/modem/modem_sim.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace talvero;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::contains_line;
using test::count_lines;
using test::index_of;
using test::peak_rss_kb;
using test::wait_until;

namespace {

const std::string ARROW = "\u2192";

double stress_scale()
{
    const char* text = std::getenv("TALVERO_STRESS_SCALE");
    if (!text || !*text) return 1.0;
    const double v = std::atof(text);
    return v > 0 ? v : 1.0;
}

std::size_t scaled(std::size_t full, std::size_t least)
{
    return std::max(least, static_cast<std::size_t>(static_cast<double>(full) * stress_scale()));
}

double ms_between(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

bool starts_with(const std::string& s, std::string_view prefix)
{
    return s.rfind(prefix, 0) == 0;
}

std::size_t count_prefixed(const std::vector<std::string>& lines, std::string_view prefix)
{
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return starts_with(l, prefix); }));
}

// Records the longest time the UI thread went without running a 10 ms timer.
class StallMeter {
public:
    StallMeter()
    {
        last_ = Clock::now();
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            max_ = std::max(max_, now - last_);
            last_ = now;
        });
        timer_.start(10);
    }
    // Counts the time since the last tick too: a stall that lasts until now is a stall.
    void stop()
    {
        timer_.stop();
        max_ = std::max(max_, Clock::now() - last_);
    }
    double max_ms() const { return std::chrono::duration<double, std::milli>(max_).count(); }

private:
    QTimer timer_;
    Clock::time_point last_;
    Clock::duration max_{};
};

class Fault : public test::ModuleWindowTest {
protected:
    void choose(const std::string& device) { choose_port(device, "115200"); }
    void connect_to(const std::string& device)
    {
        choose(device);
        click(c().connect_btn);
        ASSERT_TRUE(log_has("[INFO] Connected to " + device + " @ 115200"));
    }
    // The last n lines of the view, without their time stamps; cheap on a huge log.
    std::vector<std::string> last_lines(int n)
    {
        std::vector<std::string> out =
            test::last_view_lines(c().log_text->document(), static_cast<std::size_t>(n));
        for (std::string& line : out) {
            const std::size_t close = line.find("] ");
            if (close != std::string::npos) line.erase(0, close + 2);
        }
        return out;
    }
    std::size_t view_lines_containing(const QString& what)
    {
        std::size_t n = 0;
        for (QTextBlock b = c().log_text->document()->firstBlock(); b.isValid(); b = b.next()) {
            for (const QString& line : b.text().split(QChar::LineSeparator)) {
                if (line.contains(what)) ++n;
            }
        }
        return n;
    }
};

// --- Connect and Disconnect, over and over -----------------------------------------------

// Qt's raster engine paints tall areas on helper threads of a pool of its own.
std::size_t paint_threads()
{
    const auto names = test::thread_names();
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), "Thread (pooled)"));
}

TEST_F(Fault, ThousandConnectDisconnectCyclesLeaveNothingBehind)
{
    sim::Scenario s;
    s.urc_idle_period = 2ms;  // the module keeps talking, connected or not
    TALVERO_SET_UP(start_module(s));
    open_window(Timings{}.scaled(0.05));
    choose(sim->device_path());
    // A failed open would show a box: it is closed and its text kept, so the test fails on it.
    test::MessageBoxes boxes(test::MessageBoxes::Catch::every_dialog);
    QCoreApplication::processEvents();

    const auto fds_before_list = test::open_descriptors();
    const std::size_t fds_before = fds_before_list.size();
    const std::size_t paint_threads_before = paint_threads();
    const std::size_t cycles = scaled(1000, 20);
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < cycles; ++i) {
        click(c().connect_btn);
        // Every fourth cycle runs back to back with the next one: no event processing
        // between Connect, Disconnect and the next Connect. Every 50th stays on the line
        // long enough for the module's lines to reach the log.
        if (i % 50 == 0)
            QTest::qWait(30);
        else if (i % 4 != 0)
            QCoreApplication::processEvents();
        click(c().disconnect_btn);
        if (i % 4 != 0) QCoreApplication::processEvents();
    }
    const double loop_ms = ms_between(t0, Clock::now());

    const std::string stopped = "[INFO] Reader thread stopped";
    ASSERT_TRUE(wait_until([&] { return count_lines(lines(), stopped) >= cycles; }, 60s))
        << count_lines(lines(), stopped) << " of " << cycles << " readers reported stopping";
    test::let_stragglers_arrive(300ms);  // a second line from any reader would show by now

    const auto l = lines();
    EXPECT_TRUE(boxes.seen().empty()) << boxes.texts();
    EXPECT_EQ(count_lines(l, "[INFO] Connected to " + sim->device_path() + " @ 115200"), cycles);
    EXPECT_EQ(count_lines(l, "[INFO] Disconnected"), cycles);
    EXPECT_EQ(count_lines(l, stopped), cycles);
    for (const auto& line : l) EXPECT_FALSE(starts_with(line, "[ERROR]")) << line;
    const std::size_t rx = count_prefixed(l, "[RX] ");
    EXPECT_GT(rx, 0u);  // the module did talk while connected
    // A reader's thread lets go of its port (and the port's wake-up descriptor) a moment
    // after it logged its stop; on a busy machine that moment can be long. A leak stays.
    // Qt's painting may start a helper thread of its own meanwhile ("Thread (pooled)"), and
    // each holds an eventfd until it has been idle for 30 s: one such descriptor per new
    // helper is Qt's, not the port's.
    std::vector<std::string> fds_after;
    auto nothing_left = [&] {
        fds_after = test::open_descriptors();
        std::vector<std::string> gone, added;
        std::set_difference(fds_before_list.begin(), fds_before_list.end(), fds_after.begin(),
                            fds_after.end(), std::back_inserter(gone));
        std::set_difference(fds_after.begin(), fds_after.end(), fds_before_list.begin(),
                            fds_before_list.end(), std::back_inserter(added));
        const std::size_t new_helpers = paint_threads() - std::min(paint_threads(), paint_threads_before);
        return gone.empty() && added.size() <= new_helpers &&
               std::all_of(added.begin(), added.end(), [](const std::string& fd) {
                   return fd.find("-> anon_inode:[eventfd]") != std::string::npos;
               });
    };
    EXPECT_TRUE(wait_until(nothing_left, 10s))
        << testing::PrintToString(fds_after) << " against " << testing::PrintToString(fds_before_list)
        << " with " << paint_threads() << " of Qt's painting threads (" << paint_threads_before << " before)";
    EXPECT_EQ(app->status_var(), QStringLiteral("Disconnected"));
    EXPECT_TRUE(c().connect_btn->isEnabled());
    EXPECT_FALSE(c().disconnect_btn->isEnabled());
    std::printf("%zu cycles in %.0f ms (%.2f ms each), %zu RX lines, %zu descriptors before and after\n",
                cycles, loop_ms, loop_ms / static_cast<double>(cycles), rx, fds_before);
}

// Pins the calling thread to one CPU; a thread it starts inherits that.
void pin_to(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
}

// The same, down at the reader with nothing else in the way, so that a Disconnect landing
// just as a reader begins its next read is hit often enough to show. The reader and the
// Disconnect run on two CPUs, and the moment of the close sweeps the reader's start, where
// that moment lies; without this the hits depend on how busy the machine is.
TEST_F(Fault, DisconnectIsNeverReportedAsAReadError)
{
    TALVERO_SET_UP(start_module(sim::Scenario{}));
    cpu_set_t original;
    ::pthread_getaffinity_np(::pthread_self(), sizeof original, &original);
    std::vector<int> cpus;
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &original)) cpus.push_back(i);
    }
    const bool two_cpus = cpus.size() >= 2;

    link::LinkState state;
    const std::size_t cycles = scaled(20000, 500);
    std::size_t stopped = 0;
    std::vector<std::string> errors;
    for (std::size_t i = 0; i < cycles; ++i) {
        auto opened = serial::open_serial_port(sim->device_path(), 115200);
        ASSERT_TRUE(opened.port) << opened.error;
        // As TalveroApp::connect() and disconnect() do it.
        state.serial.set(opened.port);
        state.read_thread_stop = false;
        if (two_cpus) pin_to(cpus[1]);
        std::thread reader([&state, port = opened.port] { link::reader_loop(state, port); });
        if (two_cpus) pin_to(cpus[0]);
        // Every other cycle sweeps in finer steps: a reader starts within microseconds in
        // a plain build, and only after 50 to 200 us under AddressSanitizer.
        const auto step = i % 2 ? std::chrono::nanoseconds(250 * (i / 2 % 40))
                                : std::chrono::nanoseconds(1000 * (i / 2 % 240));
        const auto until = Clock::now() + step;
        while (Clock::now() < until) {}
        state.read_thread_stop = true;
        opened.port->close();
        state.serial.reset();
        reader.join();
        std::vector<text::LogEntry> logged;
        state.log.take(logged, std::size_t(-1));
        for (const auto& entry : logged) {
            if (entry.kind == text::LogKind::Error) errors.push_back(entry.text);
            if (entry.text == "Reader thread stopped") ++stopped;
        }
    }
    ::pthread_setaffinity_np(::pthread_self(), sizeof original, &original);
    EXPECT_EQ(stopped, cycles);
    EXPECT_TRUE(errors.empty()) << errors.size() << " of " << cycles << " Disconnects logged \""
                                << errors.front() << "\"";
}

// --- Hang-ups -----------------------------------------------------------------------------

TEST_F(Fault, HangUpDuringAWaitEndsTheWaitAndTheConnection)
{
    sim::Scenario s;
    s.overrides.push_back({"AT+NEVER", 0ms, true});
    TALVERO_SET_UP(start_module(s));
    const Timings t = Timings{}.scaled(0.2);  // 1 s per attempt
    open_window(t);
    ASSERT_NO_FATAL_FAILURE(connect_to(sim->device_path()));

    send_by_hand("AT+NEVER");
    ASSERT_TRUE(sim->wait_for_line("AT+NEVER", 5s));
    const auto hung = Clock::now();
    sim->hang_up();

    ASSERT_TRUE(log_has("[INFO] Disconnected", 10s));
    const double closed = ms_between(hung, Clock::now());
    ASSERT_TRUE(log_has("[INFO] Reader thread stopped"));
    // Long enough for the attempt to have run out, had the line's end not ended it.
    test::let_stragglers_arrive(4 * t.attempt_timeout);

    const auto l = lines();
    EXPECT_EQ(count_prefixed(l, "[ERROR] Read error: "), 1u);
    EXPECT_EQ(count_lines(l, "[INFO] Reader thread stopped"), 1u);
    long read_error = -1;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (starts_with(l[i], "[ERROR] Read error: ")) read_error = static_cast<long>(i);
    }
    EXPECT_LT(read_error, index_of(l, "[INFO] Reader thread stopped"));
    EXPECT_LT(index_of(l, "[INFO] Reader thread stopped"), index_of(l, "[INFO] Disconnected"));
    // The wait on the line that went ended with it: no retry, no "No response", no send.
    EXPECT_EQ(count_lines(l, "[TX] AT+NEVER"), 1u);
    EXPECT_EQ(count_prefixed(l, "[WARN] No response for "), 0u);
    EXPECT_EQ(count_prefixed(l, "[ERROR] Failed to send: "), 0u);
    EXPECT_EQ(app->link().listeners.count(), 0u);
    // Closed as Disconnect closes it, and said so.
    EXPECT_FALSE(c().disconnect_btn->isEnabled());
    EXPECT_TRUE(c().connect_btn->isEnabled());
    EXPECT_TRUE(app->status_var().startsWith(QStringLiteral("Disconnected: ")));
    std::printf("hang-up to the connection closed: %.0f ms; %s; status: %s\n", closed,
                l[static_cast<std::size_t>(read_error)].c_str(), console::from_qt(app->status_var()).c_str());
}

TEST_F(Fault, HangUpDuringAWriteFailsTheSendOnce)
{
    // The simulated module reads everything it is sent at once, so a write never stalls
    // there. A bare pty whose far end nobody reads does: its buffer holds about 20 KB, and
    // a manual command as long as the entry takes (32767 characters) cannot go out.
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    open_window(Timings{}.scaled(0.2));
    ASSERT_NO_FATAL_FAILURE(connect_to(pty.slave_path()));

    const QString command =
        QStringLiteral("AT+") + QString(c().manual_entry->maxLength() - 3, QLatin1Char('A'));
    c().manual_entry->setText(command);
    ASSERT_EQ(c().manual_entry->text().size(), command.size());
    click(c().manual_send_btn);
    // The write is under way when the line holds bytes of it and no TX line has come.
    int queued = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            ::ioctl(pty.master(), FIONREAD, &queued);
            return queued > 0;
        },
        5s));
    test::let_stragglers_arrive(200ms);  // the write stays stuck: the line takes no more
    ::ioctl(pty.master(), FIONREAD, &queued);
    ASSERT_LT(queued, command.size());
    ASSERT_EQ(count_prefixed(lines(), "[TX] "), 0u);

    const auto hung = Clock::now();
    pty.hang_up();
    ASSERT_TRUE(wait_until([&] { return count_prefixed(lines(), "[ERROR] Failed to send: ") == 1; }, 10s));
    const double ended = ms_between(hung, Clock::now());
    ASSERT_TRUE(log_has("[INFO] Reader thread stopped"));
    test::let_stragglers_arrive(1000ms);

    const auto l = lines();
    EXPECT_EQ(count_prefixed(l, "[ERROR] Failed to send: "), 1u);
    EXPECT_EQ(count_prefixed(l, "[ERROR] Read error: "), 1u);
    EXPECT_EQ(count_lines(l, "[INFO] Reader thread stopped"), 1u);
    EXPECT_EQ(count_prefixed(l, "[TX] "), 0u);  // a command that did not go out is not shown as sent
    EXPECT_EQ(count_prefixed(l, "[WARN] No response for "), 0u);
    EXPECT_FALSE(c().disconnect_btn->isEnabled());  // closed as Disconnect closes it
    std::string failed;
    for (const auto& line : l)
        if (starts_with(line, "[ERROR] Failed to send: ")) failed = line;
    std::printf("%d of %lld bytes on the line at the hang-up; write ended %.0f ms later: %s\n", queued,
                static_cast<long long>(command.size() + 2), ended, failed.c_str());
}

// --- Closing the window while everything runs ---------------------------------------------

std::map<std::string, std::string> parse_report(const std::string& out)
{
    std::map<std::string, std::string> kv;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) kv[line.substr(0, space)] = line.substr(space + 1);
        at = end + 1;
    }
    return kv;
}

Clock::time_point from_ns(const std::string& text)
{
    return Clock::time_point(std::chrono::nanoseconds(std::stoll(text)));
}

TEST_F(Fault, ClosingWhileBringUpAndAManualCommandRunEndsAtOnce)
{
    // The helper runs the program's shape (event loop, then _Exit) against this module.
    // The module never reports a signal, and never answers AT+SILENT.
    sim::Scenario s;
    s.no_signal_polls = 1'000'000'000;
    s.overrides.push_back({"AT+SILENT", 0ms, true});
    TALVERO_SET_UP(start_module(s));

    int out_pipe[2];
    ASSERT_EQ(::pipe(out_pipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
    const std::string helper = TALVERO_CLOSE_HELPER;
    const std::string device = sim->device_path();
    char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(device.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ASSERT_EQ(spawned, 0) << helper;

    // Everything the helper prints, up to its end (end of file on the pipe).
    std::string out;
    const auto deadline = Clock::now() + 120s;
    Clock::time_point eof{};
    while (Clock::now() < deadline) {
        pollfd p{out_pipe[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        eof = Clock::now();
        break;
    }
    ::close(out_pipe[0]);
    if (eof == Clock::time_point{}) ::kill(pid, SIGKILL);  // only the helper this test started
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::printf("%s", out.c_str());
    ASSERT_NE(eof, Clock::time_point{}) << "the helper did not end within two minutes";
    ASSERT_TRUE(WIFEXITED(status)) << "helper ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    auto kv = parse_report(out);
    ASSERT_TRUE(kv.count("close_begin_ns") && kv.count("close_end_ns") && kv.count("exec_returned_ns"))
        << "the helper did not get as far as the close";
    const auto close_begin = from_ns(kv["close_begin_ns"]);
    const auto close_end = from_ns(kv["close_end_ns"]);
    const double exit_ms = ms_between(close_begin, eof);
    std::printf(
        "close request to process end: %.1f ms (close handler %.1f ms, to exec() returning %.1f ms)\n",
        exit_ms, ms_between(close_begin, close_end),
        ms_between(close_begin, from_ns(kv["exec_returned_ns"])));
    EXPECT_LT(exit_ms, 5000.0);  // the goal is under a second; this bound only catches a hang
    EXPECT_EQ(kv["rc"], "0");
    EXPECT_EQ(kv["late_changes"], "0");
    EXPECT_EQ(kv["lines_at_close"], kv["lines_at_destroy"]);

    // The wire: both were under way, and nothing went out once the close was handled.
    test::let_stragglers_arrive(200ms);
    const auto rec = sim->record();
    std::vector<std::string> wire;
    std::size_t during = 0, after = 0;
    for (const auto& line : rec.lines) {
        wire.push_back(line.text);
        if (line.first_byte > close_end)
            ++after;
        else if (line.first_byte > close_begin)
            ++during;
    }
    EXPECT_TRUE(contains_line(wire, "AT+CSQ"));
    EXPECT_TRUE(contains_line(wire, "AT+SILENT"));
    EXPECT_EQ(after, 0u);
    std::printf("%zu lines on the wire, %zu while the close was handled, %zu after\n", wire.size(), during,
                after);
}

// --- A flood ------------------------------------------------------------------------------

TEST_F(Fault, FloodReachesAWaitWholeWhileTheWindowKeepsUp)
{
    TALVERO_SET_UP(start_module(sim::Scenario{}));
    open_window(Timings{}.scaled(0.05));
    ASSERT_NO_FATAL_FAILURE(connect_to(sim->device_path()));

    // The payload is cut after a whole "+FLOOD: n" line, so the last line sent is known.
    constexpr std::uint64_t kSeed = 7;
    const std::size_t want = scaled(10u << 20, 256u << 10);
    std::string payload = sim::flood_payload(want + 64, kSeed);
    const std::size_t last_at = payload.rfind("\r\n+FLOOD: ", want) + 2;
    const std::size_t last_end = payload.find("\r\n", last_at);
    const std::string last_line = payload.substr(last_at, last_end - last_at);
    payload.resize(last_end + 2);
    const std::string expected = text::decode_utf8(payload);

    // A wait that listens throughout, as one for a result line would.
    std::string taken;
    std::atomic<std::size_t> taken_size{0};
    std::atomic<std::size_t> chunks{0};
    Clock::time_point first_take{}, last_take{};  // the reader's; read after it has heard all
    auto listener =
        std::make_unique<link::Listeners::Listener>(app->link().listeners, [&](std::string_view piece) {
            last_take = Clock::now();
            if (taken.empty()) first_take = last_take;
            taken += piece;
            taken_size.store(taken.size());
            chunks.fetch_add(1);
            return false;
        });

    StallMeter stalls;
    const auto t0 = Clock::now();
    const auto summary = sim->flood(payload.size(), kSeed);
    ASSERT_EQ(summary.checksum, sim::checksum(payload));
    const bool all_taken = wait_until([&] { return taken_size.load() >= expected.size(); }, 300s);
    const double flood_ms = ms_between(t0, Clock::now());
    const bool all_logged = wait_until([&] { return app->link().log.size() == 0; }, 120s);
    stalls.stop();
    const double drained_ms = ms_between(t0, Clock::now());
    QTest::qWait(100);
    listener.reset();

    ASSERT_TRUE(all_taken) << taken.size() << " of " << expected.size() << " bytes taken";
    ASSERT_TRUE(all_logged);
    EXPECT_EQ(taken.size(), expected.size());
    if (taken != expected) {
        std::size_t i = 0;
        while (i < std::min(taken.size(), expected.size()) && taken[i] == expected[i]) ++i;
        ADD_FAILURE() << "the text taken differs from the decoded payload at byte " << i;
    }
    // The view ends with the payload's last line, whole, whatever read boundary fell in it.
    const auto tail = last_lines(2);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[1], "[RX] " + last_line);
    EXPECT_EQ(view_lines_containing(QStringLiteral("] [ERROR] ")), 0u);
    const auto view_lines = test::view_line_count(c().log_text->document());

    // The window answers throughout; the bound only catches a freeze.
    const double take_ms = ms_between(first_take, last_take);
    std::printf("%zu bytes (%zu decoded) in %zu chunks, taken over %.0f ms (%.1f MB/s); seen taken by the UI "
                "thread after %.0f ms, all logged after %.0f ms; longest UI stall %.0f ms; %zu lines in the "
                "view; peak RSS %ld MB\n",
                payload.size(), expected.size(), chunks.load(), take_ms,
                static_cast<double>(payload.size()) / 1e3 / take_ms, flood_ms, drained_ms, stalls.max_ms(),
                view_lines, peak_rss_kb() / 1024);
    // Five seconds is far beyond what an operator calls responsive; the bound only catches a
    // window that freezes while a burst is logged.
    EXPECT_LT(stalls.max_ms(), 5000.0) << "the window did not run its event loop for " << stalls.max_ms()
                                       << " ms while the flood was logged";

    click(c().disconnect_btn);
    // Only the end of the view is read: a million-line view is slow to copy out.
    ASSERT_TRUE(
        wait_until([&] { return contains_line(last_lines(3), "[INFO] Reader thread stopped"); }, 10s));
}

// --- Three waits listening at once ---------------------------------------------------------

TEST_F(Fault, ThreeWaitsListeningAtOnceEachHearEveryPiece)
{
    // The module floods, talks on its own in split pieces and answers commands; three
    // workers send commands in turn, and each command's wait comes and goes, while three waits
    // that send nothing listen throughout: each of those hears the same whole stream.
    sim::Scenario s;
    s.urc_idle_period = 1ms;
    s.split_writes = true;
    s.split_gap_min = 1ms;
    s.split_gap_max = 30ms;
    TALVERO_SET_UP(start_module(s));
    link::LinkState state;
    test::RecordingSink sink;
    const Timings t;
    link::AtExchange at(state, sink, t);
    auto opened = serial::open_serial_port(sim->device_path(), 115200);
    ASSERT_TRUE(opened.port) << opened.error;
    state.serial.set(opened.port);

    std::string heard[3];
    std::vector<std::unique_ptr<link::Listeners::Listener>> listening;
    for (auto& text : heard) {
        listening.push_back(
            std::make_unique<link::Listeners::Listener>(state.listeners, [&text](std::string_view piece) {
                text += piece;
                return false;
            }));
    }
    std::thread reader([&] { link::reader_loop(state, opened.port); });
    // The window's side: the log's lines are taken as they come.
    std::atomic<bool> done{false};
    std::thread window_side([&] {
        std::vector<text::LogEntry> taken;
        while (!done.load()) {
            taken.clear();
            state.log.take(taken, std::size_t(-1));
            std::this_thread::sleep_for(5ms);
        }
    });

    const int commands = static_cast<int>(scaled(30, 5));
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < commands; ++i)
                at.send_at_wait_retry((i + w) % 2 ? "AT+CSQ" : "AT+CPIN?", "OK", 2s, 1);
        });
    }
    const std::size_t flood = scaled(2u << 20, 64u << 10);
    const std::uint64_t written_before = sim->record().bytes_written;
    sim->flood(flood, 3);
    for (auto& th : workers) th.join();
    // EXPECT: the threads below are to be joined whatever happened.
    EXPECT_TRUE(sim->wait_until(
        [&](const sim::Record& r) { return r.bytes_written >= written_before + flood; }, 120s));
    test::let_stragglers_arrive(300ms);  // the last of it reaches the reader
    state.read_thread_stop = true;
    opened.port->close();
    reader.join();
    done = true;
    window_side.join();

    EXPECT_FALSE(heard[0].empty());
    EXPECT_GT(heard[0].size(), flood);
    EXPECT_TRUE(heard[0] == heard[1] && heard[1] == heard[2])
        << "a piece was lost, doubled or altered for one wait";
    EXPECT_EQ(state.listeners.count(), 3u);  // every command's wait let go of its listener
    std::printf("%zu bytes heard by each of three waits; %d commands from each of three workers\n",
                heard[0].size(), commands);
}

}  // namespace
