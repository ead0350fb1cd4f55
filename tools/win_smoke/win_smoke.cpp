// Smoke test of the Win32 serial backend against a real or emulated COM port:
//   talvero_win_smoke PORT BAUD [--line TEXT] [--expect TEXT] [--read-ms N]
//                     [--stall-write BYTES] [--errors]
// Sends TEXT (default "AT") with CR LF, collects what comes back for --read-ms (default
// 1000), then checks that close() from other threads ends a pending read (and, with
// --stall-write, a write the far end is not draining) at once, and that the port refuses
// work afterwards. --stall-write sends junk: use it only against a test device, never a
// modem. Every line of output starts with a tag, for scripts; the last one is
// "result: PASS" or "result: FAIL ...", matching the exit status.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "serial/serial_port.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using talvero::serial::ReadStatus;
using talvero::serial::ReadWindow;
using talvero::serial::WriteStatus;

// Long enough that a read ended by close() cannot be mistaken for one that timed out.
constexpr milliseconds kPendingWindow{20000};
// The read is given this long to be inside the driver before the port is closed.
constexpr milliseconds kCloseAfter{300};

std::vector<std::string> g_failures;

void say(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void fail(const std::string& why)
{
    g_failures.push_back(why);
    say("check-failed: " + why);
}

std::string quoted(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u >= 0x20 && u < 0x7f) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xf];
        }
    }
    return out + "\"";
}

const char* status_name(ReadStatus s)
{
    return s == ReadStatus::data ? "data" : s == ReadStatus::closed ? "closed" : "failed";
}

const char* status_name(WriteStatus s)
{
    return s == WriteStatus::written ? "written" : s == WriteStatus::closed ? "closed" : "failed";
}

long long ms_since(Clock::time_point t0, Clock::time_point t1)
{
    return std::chrono::duration_cast<milliseconds>(t1 - t0).count();
}

struct Options {
    std::string port;
    std::uint32_t baud = 0;
    std::string line = "AT";
    std::string expect;
    milliseconds read_for{1000};
    std::size_t stall_write = 0;
    bool errors = false;
};

bool parse(int argc, char** argv, Options& o)
{
    if (argc < 3) {
        return false;
    }
    o.port = argv[1];
    o.baud = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--line" && has_value) {
            o.line = argv[++i];
        } else if (arg == "--expect" && has_value) {
            o.expect = argv[++i];
        } else if (arg == "--read-ms" && has_value) {
            o.read_for = milliseconds{std::strtol(argv[++i], nullptr, 10)};
        } else if (arg == "--stall-write" && has_value) {
            o.stall_write = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--errors") {
            o.errors = true;
        } else {
            return false;
        }
    }
    return true;
}

void show_open_errors(const Options& o)
{
    const auto bad_rate = talvero::serial::open_serial_port(o.port, 12345);
    say("open-bad-rate: " + std::string(bad_rate.port ? "ok (unexpected)" : bad_rate.error));
    if (bad_rate.port) {
        fail("a 12345 bd open succeeded");
    }
    const auto missing = talvero::serial::open_serial_port("COM231", o.baud);
    say("open-missing: " + std::string(missing.port ? "ok (unexpected)" : missing.error));
}

// Write the line, then gather the reply for o.read_for.
std::string exchange(talvero::serial::SerialPort& port, const Options& o)
{
    const std::string out = o.line + "\r\n";
    const auto w = port.write(out);
    const bool written = w.status == WriteStatus::written;
    say("write: " +
        std::string(written ? "ok " + std::to_string(out.size()) + " bytes" : "error " + w.error));
    if (!written) {
        fail("write failed: " + w.error);
    }

    // The number of read() calls shows whether the driver really waits for the first
    // byte: a healthy run needs a handful, one that spins needs hundreds.
    std::string got;
    int reads = 0;
    long long first_ms = -1;
    const auto from = Clock::now();
    const auto until = from + o.read_for;
    for (auto now = from; now < until; now = Clock::now()) {
        const ReadWindow window{std::chrono::ceil<milliseconds>(until - now), milliseconds{20}};
        const auto r = port.read(4096, window);
        ++reads;
        if (first_ms < 0 && !r.bytes.empty()) {
            first_ms = ms_since(from, Clock::now());
        }
        got += r.bytes;
        if (r.status != ReadStatus::data) {
            say("read-error: " + r.error);
            fail("read failed: " + r.error);
            break;
        }
    }
    say("read: " + std::to_string(got.size()) + " bytes " + quoted(got) + " in " + std::to_string(reads) +
        " reads, first returned with data at " + std::to_string(first_ms) + " ms");
    if (!o.expect.empty() && got.find(o.expect) == std::string::npos) {
        fail("the reply does not contain " + quoted(o.expect));
    }
    return got;
}

// close() from two other threads at once while a read (and maybe a write) is pending.
void close_from_other_threads(const std::shared_ptr<talvero::serial::SerialPort>& port, const Options& o)
{
    const auto t0 = Clock::now();
    std::atomic<long long> close_at_ms{-1};

    std::thread writer;
    std::atomic<bool> write_done{false};
    talvero::serial::WriteResult write_result;
    long long write_returned_ms = -1;
    if (o.stall_write > 0) {
        writer = std::thread([&] {
            const std::string junk(o.stall_write, 'U');
            write_result = port->write(junk);
            write_returned_ms = ms_since(t0, Clock::now());
            write_done = true;
        });
    }

    std::vector<std::thread> closers;
    for (int i = 0; i < 2; ++i) {
        closers.emplace_back([&] {
            std::this_thread::sleep_for(kCloseAfter);
            long long expected = -1;
            close_at_ms.compare_exchange_strong(expected, ms_since(t0, Clock::now()));
            port->close();
        });
    }

    const auto r = port->read(4096, ReadWindow{kPendingWindow, milliseconds{20}});
    const auto read_returned_ms = ms_since(t0, Clock::now());
    for (auto& c : closers) {
        c.join();
    }
    if (writer.joinable()) {
        writer.join();
    }

    const long long closed_ms = close_at_ms.load();
    say("close-read: close() at " + std::to_string(closed_ms) + " ms, read returned at " +
        std::to_string(read_returned_ms) + " ms (" + std::to_string(read_returned_ms - closed_ms) +
        " ms after close), status=" + status_name(r.status) + " bytes=" + quoted(r.bytes) +
        (r.error.empty() ? "" : " error=" + r.error));
    if (read_returned_ms >= kPendingWindow.count() / 2) {
        fail("close() did not end the pending read");
    }
    if (o.stall_write > 0) {
        say("close-write: write of " + std::to_string(o.stall_write) + " bytes returned at " +
            std::to_string(write_returned_ms) + " ms (" + std::to_string(write_returned_ms - closed_ms) +
            " ms after close), status=" + status_name(write_result.status) +
            (write_result.error.empty() ? "" : " error=" + write_result.error));
        if (write_result.status == WriteStatus::written) {
            fail("the write finished before close(); it never stalled");
        } else if (write_returned_ms >= kPendingWindow.count() / 2) {
            fail("close() did not end the pending write");
        }
    }
}

void check_refused_after_close(talvero::serial::SerialPort& port)
{
    say("after-close: is_open=" + std::to_string(port.is_open()));
    if (port.is_open()) {
        fail("is_open() is still true after close()");
    }
    const auto t0 = Clock::now();
    const auto r = port.read(16, ReadWindow{kPendingWindow, milliseconds{20}});
    const auto took = ms_since(t0, Clock::now());
    say("after-close-read: status=" + std::string(status_name(r.status)) + " error=" + r.error + " (" +
        std::to_string(took) + " ms)");
    if (r.status != ReadStatus::closed || took >= kPendingWindow.count() / 2) {
        fail("a read after close() did not fail at once");
    }
    const auto w = port.write(std::string_view("AT\r\n"));
    say("after-close-write: status=" + std::string(status_name(w.status)) + " error=" + w.error);
    if (w.status != WriteStatus::closed) {
        fail("a write after close() succeeded");
    }
    port.close();  // again: must be harmless
}

}  // namespace

int main(int argc, char** argv)
{
    SetConsoleOutputCP(CP_UTF8);
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs("usage: talvero_win_smoke PORT BAUD [--line TEXT] [--expect TEXT] "
                   "[--read-ms N] [--stall-write BYTES] [--errors]\n",
                   stderr);
        return 2;
    }
    if (o.errors) {
        show_open_errors(o);
    }

    const auto t0 = Clock::now();
    auto opened = talvero::serial::open_serial_port(o.port, o.baud);
    if (!opened.port) {
        say("open: error " + opened.error);
        say("result: FAIL could not open the port");
        return 1;
    }
    say("open: ok " + o.port + " at " + std::to_string(o.baud) + " bd (" +
        std::to_string(ms_since(t0, Clock::now())) + " ms)");
    if (o.errors) {
        const auto second = talvero::serial::open_serial_port(o.port, o.baud);
        say("open-again: " + std::string(second.port ? "ok (unexpected)" : second.error));
    }

    exchange(*opened.port, o);
    close_from_other_threads(opened.port, o);
    check_refused_after_close(*opened.port);

    if (g_failures.empty()) {
        say("result: PASS");
        return 0;
    }
    std::string all;
    for (const auto& f : g_failures) {
        all += (all.empty() ? "" : "; ") + f;
    }
    say("result: FAIL " + all);
    return 1;
}
