// Replaying a recorded session: reading the two forms (a log copied from the window, a
// transcript), the refusals of bad files, and the module playing a recording on its real
// pseudo-terminal.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/log_format.h"
#include "tests/support/module.h"
#include "tests/support/set_up.h"
#include "tests/support/wire.h"
#include "tools/modem/certificate.h"
#include "tools/modem/modem_sim.h"
#include "tools/modem/replay/recording.h"
#include "tools/modem/replay/window_log.h"

namespace {

using namespace std::chrono_literals;
using talvero::sim::Clock;
using talvero::sim::ModemSim;
using talvero::sim::Recording;
using talvero::sim::ReplayError;
using talvero::sim::ReplayWrite;
using talvero::sim::Scenario;
using talvero::test::start_or_skip;
using talvero::test::Wire;
using talvero::text::LogKind;

std::string joined(const std::vector<ReplayWrite>& writes)
{
    std::string out;
    for (const auto& w : writes) out += w.bytes;
    return out;
}

std::string log_line(const std::string& time, LogKind kind, const std::string& msg)
{
    return talvero::console::format_line("2026-12-17 " + time, kind, msg) + "\n";
}

// --- bad files ------------------------------------------------------------------------

struct BadFile {
    const char* name;
    std::string text;
    std::string message;
};

void PrintTo(const BadFile& b, std::ostream* os)
{
    *os << b.name;
}

class BadRecording : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadRecording, IsRefusedWithItsLineNumber)
{
    const BadFile& b = GetParam();
    try {
        (void)talvero::sim::parse_recording(b.text, "s.log");
        FAIL() << "accepted";
    } catch (const ReplayError& e) {
        EXPECT_EQ(std::string(e.what()), b.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadRecording,
    ::testing::Values(
        BadFile{"empty", "",
                "s.log: no command lines (no line starts with AT), so there is nothing to answer"},
        BadFile{"only_module_lines", "# a comment\nOK\n+CSQ: 15,99\n",
                "s.log: no command lines (no line starts with AT), so there is nothing to answer"},
        BadFile{
            "log_without_tx",
            "[2026-12-17 10:00:00] [INFO] Connected to /dev/pts/3 @ 115200\n[2026-12-17 10:00:01] [RX] RDY\n",
            "s.log: no command lines (no TX lines in the log), so there is nothing to answer"},
        BadFile{"unknown_kind", "[2026-12-17 10:00:00] [TX] AT\n\n[2026-12-17 10:00:00] [DEBUG] x\n",
                "s.log:3: unknown kind \"DEBUG\" (a log line is INFO, TX, RX, WARN or ERROR)"},
        BadFile{"lower_case_kind", "[2026-12-17 10:00:00] [tx] AT\n",
                "s.log:1: unknown kind \"tx\" (a log line is INFO, TX, RX, WARN or ERROR)"},
        BadFile{"log_then_other_text", "[2026-12-17 10:00:00] [TX] AT\n[2026-12-17 10:00:00] [RX] OK\nOK\n",
                "s.log:3: not a log line; every line of a log copied from the window reads "
                "\"[YYYY-MM-DD HH:MM:SS] [KIND] text\""},
        BadFile{"timestamp_cut_short", "[2026-12-17 10:00:00] [TX] AT\n[2026-12-17 10:00] [RX] OK\n",
                "s.log:2: not a log line; every line of a log copied from the window reads "
                "\"[YYYY-MM-DD HH:MM:SS] [KIND] text\""},
        BadFile{"kind_not_closed", "[2026-12-17 10:00:00] [TX AT\n",
                "s.log:1: the kind has no closing \"]\""},
        BadFile{"no_space_after_kind", "[2026-12-17 10:00:00] [TX]AT\n",
                "s.log:1: expected a space after \"[TX]\""},
        BadFile{"wait_without_seconds", "AT\n# wait soon\nOK\n",
                "s.log:2: \"# wait\" needs a number of seconds, got \"soon\""},
        BadFile{"negative_wait", "AT\nOK\n# wait -1\n+CSQ: 1,2\n",
                "s.log:3: \"# wait\" needs a number of seconds, got \"-1\""},
        BadFile{"wait_out_of_range", "AT\n# wait 1e308\nOK\n",
                "s.log:2: \"# wait\" adds up to more than a day (86400 s) before the module's next line, "
                "with \"1e308\""},
        BadFile{"waits_adding_up_to_more_than_a_day", "AT\n# wait 50000\n# wait 36400.5\nOK\n",
                "s.log:3: \"# wait\" adds up to more than a day (86400 s) before the module's next line, "
                "with \"36400.5\""},
        BadFile{"data_shorter_than_announced", "AT+SHREAD=0,10\nOK\n+SHREAD: 10\nabc\n",
                "s.log:3: \"+SHREAD: 10\" announces 10 bytes, but no run of the lines after it makes that "
                "many (joined with LF or with CR LF)"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Recording, UnreadableFileIsRefused)
{
    try {
        (void)talvero::sim::load_recording("/nonexistent/session.log");
        FAIL() << "accepted";
    } catch (const ReplayError& e) {
        EXPECT_EQ(std::string(e.what()), "/nonexistent/session.log: cannot read: No such file or directory");
    }
}

// Runs a command to its end: its exit status and what it wrote (stderr too).
std::pair<int, std::string> run(const std::string& cmd)
{
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return {-1, out};
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    return {::pclose(p), out};
}

// A file the module cannot use, as the operator would name it: what is on disk, and the
// reason the one line of standard error gives after the file's name.
struct BadFileArgument {
    const char* name;
    const char* option;  // --replay, --body-file or --server-ca
    enum class Make { text, directory, missing, vanished, unreadable } make;
    std::string text;    // the file's contents, for text and unreadable
    std::string reason;  // after "talvero-modem-sim: PATH"
};

void PrintTo(const BadFileArgument& b, std::ostream* os)
{
    *os << b.name;
}

class BadFileArgumentTest : public ::testing::TestWithParam<BadFileArgument> {};

// The program refuses a file it cannot use before it makes a device: one line naming the
// file and why, exit status 2. (A module that started would run until the time limit.)
TEST_P(BadFileArgumentTest, IsRefusedInOneLineAndStartsNoModule)
{
    using Make = BadFileArgument::Make;
    const BadFileArgument& b = GetParam();
    const auto dir =
        std::filesystem::temp_directory_path() / ("replay_test_" + std::to_string(::getpid()) + "_" + b.name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "session.log";
    std::string extra;
    switch (b.make) {
    case Make::text: std::ofstream(file) << b.text; break;
    case Make::directory: std::filesystem::create_directory(file); break;
    case Make::missing: break;
    case Make::vanished:
        // Named through a link, and gone since: the link is all that is left of it.
        std::ofstream(dir / "gone.log") << "AT\nOK\n";
        std::filesystem::create_symlink(dir / "gone.log", file);
        std::filesystem::remove(dir / "gone.log");
        break;
    case Make::unreadable:
        std::ofstream(file) << b.text;
        std::filesystem::permissions(file, std::filesystem::perms::none);
        // Root reads any file; for another user, the module reads it as that user.
        extra = " --owner 65534:65534";
        break;
    }
    const auto [status, out] = run("timeout 60 " + std::string(TALVERO_MODEM_SIM) + " --no-link" + extra +
                                   " " + b.option + " " + file.string());
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 2) << out;
    EXPECT_EQ(out, "talvero-modem-sim: " + file.string() + b.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadFileArgumentTest,
    ::testing::Values(
        BadFileArgument{"replay_unknown_kind", "--replay", BadFileArgument::Make::text,
                        "[2026-12-17 10:00:00] [TX] AT\n[2026-12-17 10:00:00] [NOTE] hello\n",
                        ":2: unknown kind \"NOTE\" (a log line is INFO, TX, RX, WARN or ERROR)"},
        BadFileArgument{"replay_empty", "--replay", BadFileArgument::Make::text, "",
                        ": no command lines (no line starts with AT), so there is nothing to answer"},
        BadFileArgument{"replay_directory", "--replay", BadFileArgument::Make::directory, "",
                        ": cannot read: Is a directory"},
        BadFileArgument{"replay_missing", "--replay", BadFileArgument::Make::missing, "",
                        ": cannot read: No such file or directory"},
        BadFileArgument{"replay_vanished", "--replay", BadFileArgument::Make::vanished, "",
                        ": cannot read: No such file or directory"},
        BadFileArgument{"replay_unreadable", "--replay", BadFileArgument::Make::unreadable, "AT\nOK\n",
                        ": cannot read: Permission denied"},
        BadFileArgument{"body_directory", "--body-file", BadFileArgument::Make::directory, "",
                        ": cannot read: Is a directory"},
        BadFileArgument{"body_missing", "--body-file", BadFileArgument::Make::missing, "",
                        ": cannot read: No such file or directory"},
        BadFileArgument{"body_vanished", "--body-file", BadFileArgument::Make::vanished, "",
                        ": cannot read: No such file or directory"},
        BadFileArgument{"body_unreadable", "--body-file", BadFileArgument::Make::unreadable, "<html>",
                        ": cannot read: Permission denied"},
        BadFileArgument{"server_ca_no_certificate", "--server-ca", BadFileArgument::Make::text,
                        "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n",
                        ": no certificate (--server-ca takes PEM \"BEGIN CERTIFICATE\" or DER)"},
        BadFileArgument{"server_ca_missing", "--server-ca", BadFileArgument::Make::missing, "",
                        ": cannot read: No such file or directory"},
        BadFileArgument{"server_ca_unreadable", "--server-ca", BadFileArgument::Make::unreadable, "x",
                        ": cannot read: Permission denied"}),
    [](const auto& p) { return std::string(p.param.name); });

// The program itself: it says what it plays, and the module answers on the device it prints.
TEST(Recording, TheProgramPlaysATranscript)
{
    const std::string cmd = "sh -c 'echo pid $$; exec " + std::string(TALVERO_MODEM_SIM) +
                            " --no-link --replay " + TALVERO_TEST_DATA +
                            "/transcripts/signal_poll.txt --replay-speed 10' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> out;
    char buf[512];
    // Whatever happens below, the module is ended and its pipe closed.
    pid_t pid = 0;
    const std::unique_ptr<FILE, std::function<void(FILE*)>> child(p, [&pid](FILE* f) {
        if (pid > 0) ::kill(pid, SIGTERM);
        ::pclose(f);
    });
    while (std::fgets(buf, sizeof buf, p)) {
        out.emplace_back(buf);
        if (out.size() == 1 && out[0].rfind("pid ", 0) == 0) pid = std::stoi(out[0].substr(4));
        if (out.back().rfind("device ", 0) == 0) break;
    }
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], "talvero-modem-sim: replaying 5 commands from " + std::string(TALVERO_TEST_DATA) +
                          "/transcripts/signal_poll.txt (a transcript)\n");
    const std::string device = out[2].substr(7, out[2].size() - 8);
    Wire wire(device);
    ASSERT_GE(wire.fd(), 0) << device;
    wire.send("AT\r\n");
    EXPECT_EQ(wire.read(6), "\r\nOK\r\n");
}

TEST(Recording, ReplayOptionsNeedAFile)
{
    const auto [status, out] = run(std::string(TALVERO_MODEM_SIM) + " --no-link --replay-strict");
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(
        out.rfind("talvero-modem-sim: --replay-loose, --replay-speed and --replay-strict need --replay FILE",
                  0),
        0u)
        << out;
}

// Starts the program as "env ARGS...", reads what it prints on both streams until it has
// said hints lines after "device ..." (other than the link's), or 10 s have passed, calls
// check with the lines after "device" while it still runs, and ends it.
void start_up_lines(
    const std::string& args, std::size_t hints,
    const std::function<void(const std::string& device, const std::vector<std::string>&)>& check)
{
    const std::string cmd = "sh -c 'echo pid $$; exec env " + args + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    pid_t pid = 0;
    const std::unique_ptr<FILE, std::function<void(FILE*)>> child(p, [&pid](FILE* f) {
        if (pid > 0) ::kill(pid, SIGTERM);
        ::pclose(f);
    });
    std::string device;
    std::vector<std::string> said;
    std::string text;
    const auto deadline = Clock::now() + 10s;
    while (said.size() < hints && Clock::now() < deadline) {
        pollfd pf{::fileno(p), POLLIN, 0};
        if (::poll(&pf, 1, 100) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(::fileno(p), buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = text.find('\n')) != std::string::npos; text.erase(0, nl + 1)) {
            const std::string line = text.substr(0, nl);
            if (pid == 0 && line.rfind("pid ", 0) == 0) {
                pid = std::stoi(line.substr(4));
            } else if (line.rfind("device ", 0) == 0) {
                device = line.substr(7);
            } else if (!device.empty() && line.find("no link made") == std::string::npos) {
                said.push_back(line);
            }
        }
    }
    check(device, said);
}

// What the module prints tells the operator what to pick in the window, or why the window
// will not list it and what to run instead.
TEST(Recording, TheProgramSaysWhatToPickInTheWindow)
{
    const std::string sim = TALVERO_MODEM_SIM;
    const std::string dir =
        std::filesystem::temp_directory_path() / ("replay_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string me = "talvero-modem-sim: ";
    const std::string dev_link = "/dev/ttyTALVEROHINT" + std::to_string(::getpid());
    const std::string pick =
        me + "in the window, pick " + dev_link +
        " under Serial Port (press Refresh Ports first if the window was open already), then "
        "press Connect";
    struct Case {
        std::string args;
        std::vector<std::string> says;  // after the device's line; DEVICE stands for its path
        unsigned owner = 0;             // the device's owner, when not 0
    };
    std::vector<Case> cases = {
        {sim + " --no-link",
         {me +
          "with --no-link the window cannot list the module (it lists only ports in /dev); open DEVICE with "
          "a program that takes a device's path"}},
        {sim + " --link " + dir + "/ttyMODULE",
         {"link " + dir + "/ttyMODULE -> DEVICE",
          me + "the window lists only links in /dev named tty..., not " + dir +
              "/ttyMODULE; open DEVICE with a program that takes a device's path"}},
    };
    if (::geteuid() == 0) {
        // Root's device, which only root's window opens; run through sudo, the user's.
        cases.push_back(
            {sim + " --link " + dev_link,
             {"link " + dev_link + " -> DEVICE", pick,
              me + "the device is root's: a window run by another user cannot open it; for that, run "
                   "the module through sudo from that user's account, or give --owner UID:GID"}});
        cases.push_back({"SUDO_UID=65534 SUDO_GID=65534 " + sim + " --link " + dev_link,
                         {"link " + dev_link + " -> DEVICE", pick},
                         65534});
    } else {
        cases.push_back(
            {sim + " --link " + dev_link + " --rssi 20",
             {me + "the window lists only ports in /dev, where only root may make the link: run the "
                   "module through sudo, which hands the device to you:",
              "  sudo " + sim + " --link " + dev_link + " --rssi 20"}});
    }
    for (const Case& c : cases) {
        start_up_lines(c.args, c.says.size(),
                       [&](const std::string& device, const std::vector<std::string>& said) {
                           ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << c.args;
                           std::vector<std::string> says = c.says;
                           for (std::string& l : says) {
                               if (const auto at = l.find("DEVICE"); at != std::string::npos)
                                   l.replace(at, 6, device);
                           }
                           EXPECT_EQ(said, says) << c.args;
                           if (c.owner) {
                               struct stat st {};
                               ASSERT_EQ(::stat(device.c_str(), &st), 0);
                               EXPECT_EQ(st.st_uid, c.owner);
                           }
                       });
    }
    std::filesystem::remove_all(dir);
}

// --- the log's escapes ------------------------------------------------------------------

TEST(Recording, LogEscapesAreUndoneExactly)
{
    const std::vector<std::string> sent = {
        "AT+CSQ",
        "AT\r\nAT+CFUN=0",
        "tab\there, bell\x07, del\x7F, esc\x1B",
        "next line \xC2\x85 and \xE2\x80\xA8 separators \xE2\x80\xA9",
        "not a paragraph \xEF\xB7\x90\xEF\xB7\x91",
        "a \\ backslash, \\q, \\x4 and \\u12",
        // Typed text that reads like an escape, and backslashes before real controls.
        "AT\\x07",
        "AT+SHCONF=\"URL\",\"http://h/\\r\\n\\t\"",
        "typed \\x1b \\x7F \\u0085 \\u2028 \\uFDD0, \\\\n and \\\\\\x07",
        "\\\x07 \\\\\r \\\xE2\x80\xA8 \\",
        "Gr\xC3\xBC\xC3\x9F"
        "e",
    };
    for (const auto& msg : sent) {
        const std::string shown = talvero::console::format_line("2026-12-17 10:00:00", LogKind::Tx, msg);
        EXPECT_EQ(talvero::sim::unescape_logged(
                      shown.substr(std::string("[2026-12-17 10:00:00] [TX] ").size()), false),
                  msg)
            << shown;
    }
    // Received text keeps its backslashes: only U+FDD0 and U+FDD1 are shown escaped there.
    for (const std::string msg : {"{\"a\": \"x\\ny\\t\\u0041\"}", "end \xEF\xB7\x90",
                                  "typed \\uFDD0 \\\\uFDD1", "\\\xEF\xB7\x91 \\x07"}) {
        const std::string shown = talvero::console::format_line("2026-12-17 10:00:00", LogKind::Rx, msg);
        EXPECT_EQ(talvero::sim::unescape_logged(
                      shown.substr(std::string("[2026-12-17 10:00:00] [RX] ").size()), true),
                  msg);
    }
}

TEST(Recording, EveryTextOfEscapesAndBackslashesReadsBackExactly)
{
    // Every text of up to four of these pieces, in both kinds of line: backslashes, the text
    // of escapes, and the characters the view escapes.
    const std::vector<std::string> pieces = {"\\", "x07",  "n",  "u2028",        "uFDD0",       "x4",
                                             "q",  "\x07", "\n", "\xE2\x80\xA8", "\xEF\xB7\x90"};
    std::vector<std::string> texts = {""};
    for (std::size_t from = 0, length = 0; length < 4; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i) {
            for (const auto& p : pieces) texts.push_back(texts[i] + p);
        }
        from = to;
    }
    std::size_t checked = 0;
    for (const auto kind : {LogKind::Tx, LogKind::Rx}) {
        const std::string prefix =
            "[2026-12-17 10:00:00] [" + std::string(talvero::text::kind_name(kind)) + "] ";
        for (const auto& msg : texts) {
            // RX lines come split at line breaks: none is left in them.
            if (kind == LogKind::Rx && msg.find('\n') != std::string::npos) continue;
            const std::string shown = talvero::console::format_line("2026-12-17 10:00:00", kind, msg);
            ASSERT_EQ(talvero::sim::unescape_logged(shown.substr(prefix.size()), kind == LogKind::Rx), msg)
                << shown;
            ++checked;
        }
    }
    EXPECT_GT(checked, 20000u);
}

// The program's module takes the server's CA from --server-ca, and a module plugged in again
// after a pulled cable (SIGUSR1) still has the files and the CA list the first one was given.
TEST(Recording, TheProgramsServerCaAndItsFilesAcrossAReplug)
{
    const std::string other_ca = [] {
        std::ifstream in(std::string(TALVERO_TEST_DATA) + "/tls/other-ca.pem", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_FALSE(other_ca.empty());
    const std::string cmd = "sh -c 'echo pid $$; exec " + std::string(TALVERO_MODEM_SIM) +
                            " --no-link --time-scale 0.01 --app-network-up --server-ca " + TALVERO_TEST_DATA +
                            "/tls/other-ca.pem' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    pid_t pid = 0;
    const std::unique_ptr<FILE, std::function<void(FILE*)>> child(p, [&pid](FILE* f) {
        if (pid > 0) ::kill(pid, SIGTERM);
        ::pclose(f);
    });
    // The next "device ..." line the program prints.
    auto next_device = [&]() -> std::string {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) {
            const std::string line = buf;
            if (pid == 0 && line.rfind("pid ", 0) == 0) pid = std::stoi(line.substr(4));
            if (line.rfind("device ", 0) == 0) return line.substr(7, line.size() - 8);
        }
        return {};
    };
    auto exchange = [](Wire& w, const std::string& sent, const std::string& expected) {
        w.send(sent);
        EXPECT_EQ(w.read(expected.size()), expected) << sent;
    };
    const std::string connect = "AT+SHCONF=\"URL\",\"https://example.com\"\r\nAT+SHCONF=\"BODYLEN\",1024\r\n"
                                "AT+SHCONF=\"HEADERLEN\",350\r\nAT+CSSLCFG=\"sni\",1,\"example.com\"\r\n"
                                "AT+CCLK=\"26/12/17,10:00:00+00\"\r\n";
    {
        const std::string device = next_device();
        ASSERT_FALSE(device.empty());
        Wire w(device);
        ASSERT_GE(w.fd(), 0) << device;
        exchange(w, "ATE0\r\n", "ATE0\r\r\nOK\r\n");
        exchange(w, "AT+CFSINIT\r\n", "\r\nOK\r\n");
        for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"other.pem", other_ca},
                                          {"module.pem", std::string(talvero::sim::test_ca_pem())}}) {
            exchange(w, "AT+CFSWFILE=3,\"" + name + "\",0," + std::to_string(bytes.size()) + ",5000\r\n",
                     "\r\nDOWNLOAD\r\n");
            exchange(w, bytes, "\r\nOK\r\n");
            exchange(w, "AT+CSSLCFG=\"convert\",2,\"" + name + "\"\r\n", "\r\nOK\r\n");
        }
        exchange(w, "AT+CFSTERM\r\n", "\r\nOK\r\n");
        exchange(w, connect, "\r\nOK\r\n\r\nOK\r\n\r\nOK\r\n\r\nOK\r\n\r\nOK\r\n");
        // The module's own CA is not this server's.
        exchange(w, "AT+SHSSL=1,\"module.pem\"\r\nAT+SHCONN\r\n", "\r\nOK\r\n\r\nERROR\r\n");
        exchange(w, "AT+SHSSL=1,\"other.pem\"\r\nAT+SHCONN\r\n", "\r\nOK\r\n\r\nOK\r\n");
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGUSR1);
    }
    const std::string device = next_device();
    ASSERT_FALSE(device.empty());
    Wire w(device);
    ASSERT_GE(w.fd(), 0) << device;
    exchange(w, "ATE0\r\n", "ATE0\r\r\nOK\r\n");
    exchange(w, "AT+CFSINIT\r\nAT+CFSGFIS=3,\"other.pem\"\r\nAT+CFSTERM\r\n",
             "\r\nOK\r\n\r\n+CFSGFIS: " + std::to_string(other_ca.size()) + "\r\n\r\nOK\r\n\r\nOK\r\n");
    exchange(w, connect, "\r\nOK\r\n\r\nOK\r\n\r\nOK\r\n\r\nOK\r\n\r\nOK\r\n");
    exchange(w, "AT+SHSSL=1,\"other.pem\"\r\nAT+SHCONN\r\n", "\r\nOK\r\n\r\nOK\r\n");
}

// --- reading a log ----------------------------------------------------------------------

TEST(Recording, LogGivesEachCommandItsEchoAndAnswerFramedAsOnTheWire)
{
    std::string text =
        log_line("10:00:00", LogKind::Info, "Connected to /dev/pts/3 @ 115200") +
        log_line("10:00:00", LogKind::Tx, "AT") +
        log_line("10:00:00", LogKind::Info, "'AT' \u2192 OK (attempt 1)") +
        log_line("10:00:00", LogKind::Rx, "AT") + log_line("10:00:00", LogKind::Rx, "") +
        log_line("10:00:00", LogKind::Rx, "OK") + log_line("10:00:01", LogKind::Tx, "AT+CNACT?") +
        log_line("10:00:01", LogKind::Rx, "") +
        log_line("10:00:01", LogKind::Rx, "+CNACT: 0,1,\"10.0.0.1\"") +
        log_line("10:00:01", LogKind::Rx, "+CNACT: 1,0,\"0.0.0.0\"") + log_line("10:00:01", LogKind::Rx, "") +
        log_line("10:00:01", LogKind::Rx, "OK") + log_line("10:00:01", LogKind::Warn, "ignored");
    const Recording rec = talvero::sim::parse_recording(text, "s.log");
    EXPECT_EQ(rec.form, Recording::Form::log);
    ASSERT_EQ(rec.exchanges.size(), 2u);
    EXPECT_EQ(rec.exchanges[0].command, "AT");
    EXPECT_EQ(rec.exchanges[0].source_line, 2u);
    EXPECT_TRUE(rec.exchanges[0].echo);
    EXPECT_EQ(joined(rec.exchanges[0].answer), "\r\nOK\r\n");
    EXPECT_FALSE(rec.exchanges[1].echo);
    EXPECT_EQ(joined(rec.exchanges[1].answer),
              "\r\n+CNACT: 0,1,\"10.0.0.1\"\r\n+CNACT: 1,0,\"0.0.0.0\"\r\n\r\nOK\r\n");
    EXPECT_EQ(rec.exchanges[1].answer.back().final_result, "OK");
    EXPECT_TRUE(rec.exchanges[1].after.empty());
}

TEST(Recording, LogSavedWithAByteOrderMarkOrCrLfIsStillALog)
{
    const std::string text = "\xEF\xBB\xBF[2026-12-17 10:00:00] [TX] AT\r\n[2026-12-17 10:00:00] [RX] \r\n"
                             "[2026-12-17 10:00:00] [RX]\r\n[2026-12-17 10:00:00] [RX] OK\r\n";
    const Recording rec = talvero::sim::parse_recording(text, "s.log");
    EXPECT_EQ(rec.form, Recording::Form::log);
    ASSERT_EQ(rec.exchanges.size(), 1u);
    // The second empty RX line lost its space to an editor; it is an empty line all the same.
    EXPECT_EQ(joined(rec.exchanges[0].answer), "\r\n\r\nOK\r\n");
}

// RX lines are logged when the window drains them, often after the worker has logged its
// next command. The data after +SHREAD (an "OK" line in it), and a late result that names
// another command, still belong to the answer before.
TEST(Recording, LinesDrainedAfterTheNextCommandStayWithTheirAnswer)
{
    std::string text;
    auto add = [&](const std::string& t, LogKind k, const std::string& m) { text += log_line(t, k, m); };
    add("10:00:00", LogKind::Tx, "AT+SHREQ=\"http://x\",1");
    add("10:00:00", LogKind::Rx, "");
    add("10:00:00", LogKind::Rx, "OK");
    add("10:00:00", LogKind::Tx, "AT+SHREAD=0,2048");
    add("10:00:00", LogKind::Rx, "");
    add("10:00:00", LogKind::Rx, "ERROR");
    add("10:00:01", LogKind::Tx, "AT+SHREAD=0,9");
    add("10:00:01", LogKind::Rx, "");
    add("10:00:01", LogKind::Rx, "+SHREQ: \"GET\",200,9");
    add("10:00:01", LogKind::Tx, "AT+SHDISC");
    add("10:00:01", LogKind::Rx, "");
    add("10:00:01", LogKind::Rx, "OK");
    add("10:00:01", LogKind::Rx, "");
    add("10:00:01", LogKind::Rx, "+SHREAD: 9");
    add("10:00:01", LogKind::Rx, "hello");
    add("10:00:01", LogKind::Rx, "OK");
    add("10:00:01", LogKind::Rx, "");
    add("10:00:01", LogKind::Rx, "OK");
    const Recording rec = talvero::sim::parse_recording(text, "s.log");
    ASSERT_EQ(rec.exchanges.size(), 4u);
    EXPECT_EQ(joined(rec.exchanges[0].answer), "\r\nOK\r\n");
    EXPECT_EQ(joined(rec.exchanges[1].answer), "\r\nERROR\r\n");
    // The result came a second after the refusal, before the read that it let through.
    ASSERT_EQ(rec.exchanges[1].after.size(), 2u);
    EXPECT_EQ(joined(rec.exchanges[1].after), "\r\n+SHREQ: \"GET\",200,9\r\n");
    EXPECT_EQ(rec.exchanges[1].after[0].delay, 1000ms);
    EXPECT_EQ(rec.exchanges[1].after[1].unsolicited, "+SHREQ: \"GET\",200,9");
    EXPECT_EQ(joined(rec.exchanges[2].answer), "\r\nOK\r\n");
    EXPECT_EQ(joined(rec.exchanges[2].after), "\r\n+SHREAD: 9\r\nhello\r\nOK\r\n");
    EXPECT_EQ(joined(rec.exchanges[3].answer), "\r\nOK\r\n");
    EXPECT_EQ(rec.exchanges[3].answer.back().final_result, "OK");
}

// A command sent twice, two commands of one name, and a refusal that names no command:
// each answer stays with its own command.
TEST(Recording, AnswersStayWithTheirCommandWhateverTheyAreNamed)
{
    std::string text;
    auto add = [&](LogKind k, const std::string& m) { text += log_line("10:00:00", k, m); };
    const std::vector<std::pair<std::string, std::vector<std::string>>> session = {
        {"AT+CSQ", {"+CSQ: 99,99", "OK"}},    {"AT+CSQ", {"+CSQ: 15,99", "OK"}}, {"AT+CGACT=1,1", {"OK"}},
        {"AT+CGACT?", {"+CGACT: 1,1", "OK"}}, {"AT+CPIN?", {"+CME ERROR: 10"}},  {"AT", {"OK"}},
    };
    for (const auto& [command, lines] : session) {
        add(LogKind::Tx, command);
        for (const std::string& l : lines) {
            add(LogKind::Rx, "");
            add(LogKind::Rx, l);
        }
    }
    const Recording rec = talvero::sim::parse_recording(text, "s.log");
    ASSERT_EQ(rec.exchanges.size(), session.size());
    for (std::size_t i = 0; i < session.size(); ++i) {
        std::string expected;
        for (const std::string& l : session[i].second) expected += "\r\n" + l + "\r\n";
        EXPECT_EQ(joined(rec.exchanges[i].answer), expected) << session[i].first << " (" << i << ")";
        EXPECT_TRUE(rec.exchanges[i].after.empty()) << session[i].first << " (" << i << ")";
    }
}

// Each line the module sent after an answer is as far from the line before it as the
// recording says: not from the command, not from the answer's first line. The answer here
// came 2 s after its command, so a line timed from the command would come 2 s late, and
// only a line after the first one shows a gap measured from the wrong line.
const std::string kLateAnswerLog =
    log_line("10:00:00", LogKind::Tx, "AT+CNACT=0,1") + log_line("10:00:02", LogKind::Rx, "") +
    log_line("10:00:02", LogKind::Rx, "OK") + log_line("10:00:03", LogKind::Rx, "") +
    log_line("10:00:03", LogKind::Rx, "+APP PDP: 0,ACTIVE") + log_line("10:00:06", LogKind::Rx, "") +
    log_line("10:00:06", LogKind::Rx, "DST: 0") + log_line("10:00:06", LogKind::Tx, "AT") +
    log_line("10:00:06", LogKind::Rx, "") + log_line("10:00:06", LogKind::Rx, "OK");

std::vector<long long> delays(const std::vector<ReplayWrite>& writes)
{
    std::vector<long long> out;
    for (const ReplayWrite& w : writes) out.push_back(w.delay.count());
    return out;
}

TEST(Recording, EveryLineAfterAnAnswerIsTimedFromTheLineBeforeIt)
{
    const Recording log = talvero::sim::parse_recording(kLateAnswerLog, "s.log");
    ASSERT_EQ(log.exchanges.size(), 2u);
    EXPECT_EQ(delays(log.exchanges[0].answer), (std::vector<long long>{2000, 0}));
    EXPECT_EQ(joined(log.exchanges[0].after), "\r\n+APP PDP: 0,ACTIVE\r\n\r\nDST: 0\r\n");
    EXPECT_EQ(delays(log.exchanges[0].after), (std::vector<long long>{1000, 0, 3000, 0}));

    const Recording transcript = talvero::sim::parse_recording(
        "AT+CNACT=0,1\n# wait 2\nOK\n# wait 1\n+APP PDP: 0,ACTIVE\n\n# wait 3\nDST: 0\nAT\nOK\n", "t.txt");
    ASSERT_EQ(transcript.exchanges.size(), 2u);
    EXPECT_EQ(delays(transcript.exchanges[0].answer), (std::vector<long long>{2000}));
    EXPECT_EQ(joined(transcript.exchanges[0].after), "\r\n+APP PDP: 0,ACTIVE\r\n\r\nDST: 0\r\n");
    EXPECT_EQ(delays(transcript.exchanges[0].after), (std::vector<long long>{1000, 3000}));
}

TEST(Recording, LogDataKeepsItsCountWithLfBreaks)
{
    std::string text;
    auto add = [&](LogKind k, const std::string& m) { text += log_line("10:00:00", k, m); };
    add(LogKind::Tx, "AT+SHREAD=0,20");
    for (const std::string l : {"", "OK", "", "+SHREAD: 20", "one", "two", "three", "four", "", "OK"})
        add(LogKind::Rx, l);
    // "one\r\ntwo\r\nthree\nfour": 20 bytes; the last break was a LF alone.
    const Recording rec = talvero::sim::parse_recording(text, "s.log");
    ASSERT_EQ(rec.exchanges.size(), 1u);
    EXPECT_EQ(joined(rec.exchanges[0].after), "\r\n+SHREAD: 20\r\none\r\ntwo\r\nthree\nfour\r\n\r\nOK\r\n");
}

TEST(Recording, ACommandLeftUnansweredIsReplayedAsSilence)
{
    std::string text = log_line("10:00:00", LogKind::Tx, "AT") + log_line("10:00:05", LogKind::Tx, "AT") +
                       log_line("10:00:05", LogKind::Rx, "") + log_line("10:00:05", LogKind::Rx, "OK");
    const Recording rec = talvero::sim::parse_recording(text, "s.log");
    ASSERT_EQ(rec.exchanges.size(), 2u);
    EXPECT_TRUE(rec.exchanges[0].answer.empty());
    EXPECT_EQ(joined(rec.exchanges[1].answer), "\r\nOK\r\n");
}

// --- reading a transcript ---------------------------------------------------------------

TEST(Recording, TranscriptFramesAnswersAsTheModule)
{
    const std::string text = "# from the manual\n"
                             "RDY\n"
                             "at+cpin?\n"
                             "+CPIN: READY\n\nOK\n"
                             "AT+CNACT?\n+CNACT: 0,1,\"10.0.0.1\"\n+CNACT: 1,0,\"0.0.0.0\"\n\nOK\n"
                             "AT+SHCONN\n# wait 2.5\nOK\n"
                             "AT+SHREQ=\"/\",1\nOK\n# wait 1\n+SHREQ: \"GET\",200,6\n"
                             "AT+SHREAD=0,6\nOK\n\n+SHREAD: 6\nab\nAT\n\n"
                             "AT+CPOWD=1\nNORMAL POWER DOWN\n";
    const Recording rec = talvero::sim::parse_recording(text, "t.txt");
    EXPECT_EQ(rec.form, Recording::Form::transcript);
    EXPECT_EQ(joined(rec.opening), "\r\nRDY\r\n");
    ASSERT_EQ(rec.exchanges.size(), 6u);
    EXPECT_EQ(rec.exchanges[0].command, "at+cpin?");
    EXPECT_EQ(joined(rec.exchanges[0].answer), "\r\n+CPIN: READY\r\n\r\nOK\r\n");
    EXPECT_EQ(joined(rec.exchanges[1].answer),
              "\r\n+CNACT: 0,1,\"10.0.0.1\"\r\n+CNACT: 1,0,\"0.0.0.0\"\r\n\r\nOK\r\n");
    ASSERT_EQ(rec.exchanges[2].answer.size(), 1u);
    EXPECT_EQ(rec.exchanges[2].answer[0].delay, 2500ms);
    ASSERT_EQ(rec.exchanges[3].after.size(), 1u);
    EXPECT_EQ(rec.exchanges[3].after[0].delay, 1000ms);
    EXPECT_EQ(rec.exchanges[3].after[0].unsolicited, "+SHREQ: \"GET\",200,6");
    // The data is counted, so a line "AT" inside it is no command; LF joins make the 6.
    EXPECT_EQ(rec.exchanges[4].command, "AT+SHREAD=0,6");
    EXPECT_EQ(joined(rec.exchanges[4].after), "\r\n+SHREAD: 6\r\nab\nAT\n\r\n");
    // An answer without a final result ends at the next command or the end of the file.
    EXPECT_EQ(joined(rec.exchanges[5].answer), "\r\nNORMAL POWER DOWN\r\n");
}

TEST(Recording, TheDocumentsTranscriptsAreRead)
{
    for (const char* name : {"signal_poll.txt", "http_get.txt", "refused_read.txt"}) {
        const Recording rec =
            talvero::sim::load_recording(std::string(TALVERO_TEST_DATA) + "/transcripts/" + name);
        EXPECT_EQ(rec.form, Recording::Form::transcript) << name;
        EXPECT_TRUE(rec.opening.empty()) << name;
    }
    const Recording rec =
        talvero::sim::load_recording(std::string(TALVERO_TEST_DATA) + "/transcripts/http_get.txt");
    ASSERT_EQ(rec.exchanges.size(), 21u);
    EXPECT_EQ(rec.exchanges[9].command, "AT+CNACT?");
    EXPECT_EQ(rec.exchanges[10].command, "AT+CNACT=0,1");
    const auto& read = rec.exchanges[19];
    EXPECT_EQ(read.command, "AT+SHREAD=0,387");
    ASSERT_EQ(read.after.size(), 2u);
    EXPECT_EQ(read.after[1].bytes.size(), 387u + 2);  // the body and the CR LF after it
}

// --- the module playing a recording ---------------------------------------------------

struct Played {
    std::unique_ptr<ModemSim> sim;
    std::shared_ptr<std::vector<std::string>> said = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::vector<std::string> messages()
    {
        std::lock_guard lock(*mutex);
        return *said;
    }
};

Played play(const std::string& text, bool loose, bool strict)
{
    Played p;
    Scenario s;
    s.time_scale = 0.05;
    s.replay = std::make_shared<const Recording>(talvero::sim::parse_recording(text, "r.txt"));
    s.replay_options.loose = loose;
    s.replay_options.strict = strict;
    s.replay_options.speed = 10;
    s.replay_options.report = [said = p.said, mutex = p.mutex](const std::string& m) {
        std::lock_guard lock(*mutex);
        said->push_back(m);
    };
    p.sim = std::make_unique<ModemSim>(s);
    return p;
}

const std::string kDialogue = "AT\nOK\nAT+CSQ\n+CSQ: 24,0\n\nOK\n";

TEST(Replay, AnAnswerForTheRecordedCommandAndErrorForAnyOther)
{
    Played p = play(kDialogue, false, false);
    TALVERO_SET_UP(start_or_skip(*p.sim));
    Wire w(p.sim->device_path());
    w.send("AT+CGMR\r\n");
    EXPECT_EQ(w.read(9), "\r\nERROR\r\n");
    w.send("AT\r\n");
    EXPECT_EQ(w.read(6), "\r\nOK\r\n");
    w.send("AT+CSQ\r\n");
    EXPECT_EQ(w.read(20), "\r\n+CSQ: 24,0\r\n\r\nOK\r\n");
    // The recording is over: the usual module answers, echo and all.
    w.send("AT+CSQ\r\n");
    EXPECT_EQ(w.read(28), "AT+CSQ\r\r\n+CSQ: 15,99\r\n\r\nOK\r\n");
    EXPECT_EQ(p.messages(),
              (std::vector<std::string>{
                  "replay: expected \"AT\" (r.txt:1), received \"AT+CGMR\": answered ERROR",
                  "replay: end of the recording (2 commands); from now on the module answers as "
                  "the simulated module does"}));
    // Recorded just after the write that the wire has already shown.
    ASSERT_TRUE(p.sim->wait_until([](const auto& r) { return r.results.size() >= 4; }, 10s));
    const auto rec = p.sim->record();
    ASSERT_EQ(rec.results.size(), 4u);
    EXPECT_EQ(rec.results[0].text, "ERROR");
    EXPECT_EQ(rec.results[1].text, "OK");
    EXPECT_EQ(rec.results[2].line, 2u);
}

TEST(Replay, LooseTakesAnyCommandAndStrictIsSilentAfterwards)
{
    Played p = play(kDialogue, true, true);
    TALVERO_SET_UP(start_or_skip(*p.sim));
    Wire w(p.sim->device_path());
    w.send("ATI\r\n");
    EXPECT_EQ(w.read(6), "\r\nOK\r\n");
    w.send("AT+CEREG?\r\n");
    EXPECT_EQ(w.read(20), "\r\n+CSQ: 24,0\r\n\r\nOK\r\n");
    w.send("AT\r\n");
    EXPECT_EQ(w.read(1, 300ms), "");
    EXPECT_EQ(p.messages(),
              std::vector<std::string>{"replay: end of the recording (2 commands); from now on the "
                                       "module is silent (--replay-strict)"});
}

TEST(Replay, EchoAsRecordedAndLinesAfterTheAnswerInTheirOwnTime)
{
    std::string text = log_line("10:00:00", LogKind::Tx, "AT") + log_line("10:00:00", LogKind::Rx, "AT") +
                       log_line("10:00:00", LogKind::Rx, "") + log_line("10:00:00", LogKind::Rx, "OK") +
                       log_line("10:00:00", LogKind::Tx, "ATE0") + log_line("10:00:00", LogKind::Rx, "ATE0") +
                       log_line("10:00:00", LogKind::Rx, "") + log_line("10:00:00", LogKind::Rx, "OK") +
                       log_line("10:00:02", LogKind::Rx, "") +
                       log_line("10:00:02", LogKind::Rx, "+CPIN: READY");
    Played p = play(text, false, false);
    TALVERO_SET_UP(start_or_skip(*p.sim));
    Wire w(p.sim->device_path());
    w.send("AT\r\n");
    EXPECT_EQ(w.read(9), "AT\r\r\nOK\r\n");
    const auto before = Clock::now();
    w.send("ATE0\r\n");
    EXPECT_EQ(w.read(11), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(w.read(16), "\r\n+CPIN: READY\r\n");
    // 2 s recorded, played 10 times faster.
    EXPECT_GE(Clock::now() - before, 150ms);
    // The usual module carries on with echo off, as the recorded ATE0 left it.
    w.send("AT\r\n");
    EXPECT_EQ(w.read(6), "\r\nOK\r\n");
    ASSERT_TRUE(p.sim->wait_until([](const auto& r) { return !r.unsolicited.empty(); }, 10s));
    const auto rec = p.sim->record();
    ASSERT_EQ(rec.unsolicited.size(), 1u);
    EXPECT_EQ(rec.unsolicited[0].text, "+CPIN: READY");
}

// Played, the gaps between the lines after an answer are the recorded ones (at ten times the
// speed: 200 ms to the answer, 100 ms to the next line, 300 ms to the one after). Only the
// least time each gap may take is checked; a busy machine makes them longer.
TEST(Replay, LinesAfterALateAnswerKeepTheirGaps)
{
    Played p = play(kLateAnswerLog, false, false);
    TALVERO_SET_UP(start_or_skip(*p.sim));
    Wire w(p.sim->device_path());
    const auto sent = Clock::now();
    w.send("AT+CNACT=0,1\r\n");
    EXPECT_EQ(w.read(6), "\r\nOK\r\n");
    const auto answered = Clock::now();
    EXPECT_EQ(w.read(22), "\r\n+APP PDP: 0,ACTIVE\r\n");
    const auto first = Clock::now();
    EXPECT_EQ(w.read(10), "\r\nDST: 0\r\n");
    const auto second = Clock::now();
    EXPECT_GE(answered - sent, 180ms);
    EXPECT_GE(first - sent, 280ms);
    EXPECT_GE(second - first, 280ms);
    EXPECT_GE(second - sent, 580ms);
}

// What a recorded command did to the module stays done after the recording: the usual
// module then shows the context the recorded AT+CNACT brought up. A silent spell in the
// middle of a replayed answer does not leave the module deaf once it is over.
TEST(Replay, TheModuleCarriesOnFromTheRecordingAndFromASilentSpell)
{
    Played p = play("AT+CNACT=0,1\nOK\n# wait 2\n+APP PDP: 0,ACTIVE\nAT\n# wait 10\nOK\n", false, false);
    TALVERO_SET_UP(start_or_skip(*p.sim));
    Wire w(p.sim->device_path());
    w.send("AT+CNACT=0,1\r\n");
    EXPECT_EQ(w.read(6), "\r\nOK\r\n");
    EXPECT_EQ(w.read(22), "\r\n+APP PDP: 0,ACTIVE\r\n");
    w.send("AT\r\n");  // answered 1 s later, by when the module has fallen silent
    // Silent only once the module has taken the command: a line is recorded as it comes in,
    // and the module takes it a moment later (silent before that, it would ignore it).
    const auto taken = [&p] {
        const auto said = p.messages();
        return std::any_of(said.begin(), said.end(),
                           [](const std::string& m) { return m.find("end of the recording") != m.npos; });
    };
    for (const auto until = std::chrono::steady_clock::now() + 10s; !taken();) {
        ASSERT_TRUE(std::chrono::steady_clock::now() < until) << "the module never took AT";
        std::this_thread::sleep_for(5ms);
    }
    p.sim->update([](Scenario& s) { s.silent = true; });
    EXPECT_EQ(w.read(1, 1500ms), "");
    p.sim->update([](Scenario& s) { s.silent = false; });
    w.send("AT+CNACT?\r\n");
    const std::string answer = w.read(200, 3s);
    EXPECT_NE(answer.find("+CNACT: 0,1,"), std::string::npos) << answer;
}

// Public captures of real sessions (tests/data/transcripts/captures/, each with its source in
// its header) play back as recorded: every recorded command, sent in order, gets exactly the
// final result the capture shows, and nothing is refused as a mismatch.
class CapturePlays : public testing::TestWithParam<std::string> {};

TEST_P(CapturePlays, EachCommandGetsItsRecordedResult)
{
    const std::string path = std::string(TALVERO_TEST_DATA) + "/transcripts/captures/" + GetParam();
    const Recording recording = talvero::sim::load_recording(path);
    ASSERT_FALSE(recording.exchanges.empty());
    std::vector<std::string> expected;
    for (const auto& e : recording.exchanges) {
        for (const auto& w : e.answer) {
            if (!w.final_result.empty()) expected.push_back(w.final_result);
        }
    }
    Played p = play(kDialogue, false, true);  // its module, with the capture in place of the dialogue
    Scenario s = p.sim->scenario();
    s.replay = std::make_shared<const Recording>(recording);
    s.replay_options.speed = 100;  // "# wait N" lines
    p.sim = std::make_unique<ModemSim>(s);
    TALVERO_SET_UP(start_or_skip(*p.sim));
    Wire w(p.sim->device_path());
    std::size_t answered = 0;
    for (const auto& e : recording.exchanges) {
        for (const auto& write : e.answer) answered += write.final_result.empty() ? 0 : 1;
        w.send(e.command + "\r\n");
        ASSERT_TRUE(p.sim->wait_until(
            [&](const auto& r) { return r.results.size() >= answered && !r.lines.empty(); }, 10s))
            << e.command << " (line " << e.source_line << ")";
    }
    ASSERT_TRUE(p.sim->wait_for_lines(recording.exchanges.size(), 10s));
    std::vector<std::string> got;
    for (const auto& r : p.sim->record().results) got.push_back(r.text);
    EXPECT_EQ(got, expected);
    for (const auto& m : p.messages()) EXPECT_EQ(m.find("answered ERROR"), std::string::npos) << m;
}

std::vector<std::string> captures()
{
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(TALVERO_TEST_DATA) + "/transcripts/captures")) {
        if (entry.path().extension() == ".txt") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Captures, CapturePlays, testing::ValuesIn(captures()), [](const auto& param_info) {
    std::string name = param_info.param.substr(0, param_info.param.size() - 4);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

}  // namespace
