// The reader thread on a real pseudo-terminal: what reaches the waits that listen and what
// reaches the log, and how it ends.

#include "link/reader.h"
#include "text/utf8.h"
#include "tests/support/pty.h"
#include "tests/support/set_up.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <thread>

using namespace talvero;
using namespace std::chrono_literals;
using text::LogKind;

namespace {

// What a wait hears, piece by piece, from its registration on.
class Heard {
public:
    explicit Heard(link::LinkState& state)
        : listener_(state.listeners, [this](std::string_view piece) {
              pieces_.emplace_back(piece);
              return false;
          })
    {
    }
    // The next piece heard, waiting up to timeout for it.
    std::string next(std::chrono::milliseconds timeout = 5s)
    {
        std::string out = "<nothing>";
        test::wait_until(
            [&] {
                return listener_.locked([&] {
                    if (taken_ >= pieces_.size()) return false;
                    out = pieces_[taken_++];
                    return true;
                });
            },
            timeout);
        return out;
    }
    // Everything heard and not yet taken.
    std::string rest()
    {
        return listener_.locked([&] {
            std::string out;
            for (; taken_ < pieces_.size(); ++taken_) out += pieces_[taken_];
            return out;
        });
    }

private:
    std::vector<std::string> pieces_;  // written by the reader under the hub's lock
    std::size_t taken_ = 0;
    link::Listeners::Listener listener_;
};

class Reader : public ::testing::Test {
protected:
    void SetUp() override { TALVERO_SET_UP(test::require(pty)); }
    void start(std::chrono::milliseconds read_timeout, std::chrono::milliseconds line_quiet)
    {
        auto opened = serial::open_serial_port(pty.slave_path(), 115200);
        ASSERT_TRUE(opened.port) << opened.error;
        port = opened.port;
        state.serial.set(port);
        thread = std::thread(
            [this, read_timeout, line_quiet] { link::reader_loop(state, port, read_timeout, line_quiet); });
    }
    void TearDown() override { stop(); }
    void stop()
    {
        if (!thread.joinable()) return;
        state.read_thread_stop = true;
        port->close();
        thread.join();
    }
    // The log's lines ready to show, as "KIND text".
    std::vector<std::string> lines()
    {
        std::vector<text::LogEntry> entries;
        state.log.take(entries, 100000);
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(std::string(text::kind_name(e.kind)) + " " + e.text);
        return out;
    }

    test::Pty pty;
    std::shared_ptr<serial::SerialPort> port;
    link::LinkState state;
    std::thread thread;
};

TEST_F(Reader, EachPieceReachesTheWaitsAtOnceAndTheLogALineOnceItIsWhole)
{
    // A quiet gap far longer than the test's steps: the line can only end with its break.
    Heard heard(state);
    ASSERT_NO_FATAL_FAILURE(start(10000ms, 10000ms));
    pty.write("\r\nO");
    EXPECT_EQ(heard.next(), "\r\nO");
    EXPECT_EQ(lines(), (std::vector<std::string>{"RX "}));
    pty.write("K\r\n");
    EXPECT_EQ(heard.next(), "K\r\n");
    EXPECT_EQ(lines(), (std::vector<std::string>{"RX OK"}));
}

TEST_F(Reader, ALineWithoutItsBreakIsLoggedOnceTheLineHasBeenQuiet)
{
    Heard heard(state);
    ASSERT_NO_FATAL_FAILURE(start(10000ms, 200ms));
    pty.write("\r\n> ");  // a prompt: no line break follows it
    EXPECT_EQ(heard.next(), "\r\n> ");
    std::vector<std::string> got;
    ASSERT_TRUE(test::wait_until(
        [&] {
            for (auto& l : lines()) got.push_back(std::move(l));
            return got.size() >= 2;
        },
        5s));
    EXPECT_EQ(got, (std::vector<std::string>{"RX ", "RX > "}));
    pty.write("data\r\n");
    EXPECT_EQ(heard.next(), "data\r\n");
    ASSERT_TRUE(test::wait_until([&] { return !lines().empty(); }, 5s));
}

TEST_F(Reader, ALongFloodIsLoggedInLinesOfTheLongestAndHeardWhole)
{
    Heard heard(state);
    ASSERT_NO_FATAL_FAILURE(start(10000ms, 200ms));
    std::string text;
    for (int i = 0; text.size() < 3000; ++i) text += "+FLOOD: " + std::to_string(i) + "\r\n";
    text.resize(3000);
    const std::string unbroken(2500, 'x');  // no break at all: cut at the longest line
    pty.write(text + "\r\n" + unbroken + "\r\n");
    std::vector<std::string> got;
    ASSERT_TRUE(test::wait_until(
        [&] {
            for (auto& l : lines()) got.push_back(std::move(l));
            return !got.empty() && got.back() == "RX " + unbroken.substr(2048);
        },
        10s));
    const std::size_t n = text::LogQueue::kLongestLine;
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[got.size() - 3], "RX " + unbroken.substr(0, n));
    EXPECT_EQ(got[got.size() - 2], "RX " + unbroken.substr(n, n));
    std::string all;
    ASSERT_TRUE(test::wait_until(
        [&] {
            all += heard.rest();
            return all.size() >= text.size() + unbroken.size() + 4;
        },
        5s));
    EXPECT_EQ(all, text + "\r\n" + unbroken + "\r\n");
}

TEST_F(Reader, ACharacterSplitBetweenPiecesArrivesWholeInBoth)
{
    Heard heard(state);
    ASSERT_NO_FATAL_FAILURE(start(10000ms, 50ms));
    // é (C3 A9) and € (E2 82 AC) cut inside, with pauses longer than the line's quiet gap,
    // so that the cuts fall between pieces and the line is closed in between.
    const char* parts[] = {"\r\n+X: \xC3", "\xA9\xE2\x82", "\xAC\r\n\r\nOK\r\n"};
    for (const char* p : parts) {
        pty.write(p);
        std::this_thread::sleep_for(150ms);
    }
    const std::string whole = "\r\n+X: \xC3\xA9\xE2\x82\xAC\r\n\r\nOK\r\n";
    std::string pieces;
    ASSERT_TRUE(test::wait_until(
        [&] {
            pieces += heard.rest();
            return pieces.size() >= whole.size();
        },
        5s));
    EXPECT_EQ(pieces, whole);
    std::vector<std::string> logged;
    ASSERT_TRUE(test::wait_until(
        [&] {
            for (auto& l : lines()) logged.push_back(std::move(l));
            return !logged.empty() && logged.back() == "RX OK";
        },
        5s));
    // The line went quiet after each cut: it is logged in three, each character whole.
    EXPECT_EQ(logged,
              (std::vector<std::string>{"RX ", "RX +X: ", "RX \xC3\xA9", "RX \xE2\x82\xAC", "RX ", "RX OK"}));
    EXPECT_EQ(pieces.find(text::kReplacementChar), std::string::npos);
}

TEST_F(Reader, ASecondReaderOnTheDeviceIsNoHangUpButTheFarEndClosingIs)
{
    test::SecondReader other(pty);
    ASSERT_TRUE(other.ok());
    Heard heard(state);
    int failed_reports = 0;
    state.on_read_failed = [&](const std::shared_ptr<serial::SerialPort>& p) {
        EXPECT_EQ(p, port);
        ++failed_reports;
    };
    ASSERT_NO_FATAL_FAILURE(start(500ms, 500ms));
    std::atomic<bool> talking{true};
    std::thread module([&] {
        while (talking.load()) {
            pty.write("\r\n+CSQ: 15,99\r\n\r\nOK\r\n");
            std::this_thread::sleep_for(1ms);
        }
    });
    clockid_t reader_clock{};
    ASSERT_EQ(::pthread_getcpuclockid(thread.native_handle(), &reader_clock), 0);
    std::this_thread::sleep_for(3s);
    talking = false;
    module.join();
    timespec cpu{};
    ::clock_gettime(reader_clock, &cpu);

    for (const auto& l : lines()) EXPECT_NE(l.substr(0, 5), "ERROR") << l;
    EXPECT_TRUE(thread.joinable());  // still reading
    const std::string ours = heard.rest();
    EXPECT_FALSE(ours.empty());
    EXPECT_GT(other.bytes_taken(), 0u);  // the races happened
    std::printf("3 s shared: %zu bytes to the waits, %zu to the second reader; reader CPU %.0f ms\n",
                ours.size(), other.bytes_taken(),
                static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6);

    link::Listeners::Listener waiting(state.listeners, [](std::string_view) { return false; });
    pty.hang_up();
    thread.join();  // a failed read ends the reader on its own
    std::vector<std::string> after;
    for (const auto& l : lines()) {
        if (l.substr(0, 3) != "RX ") after.push_back(l);
    }
    EXPECT_EQ(after, (std::vector<std::string>{"ERROR Read error: The device was disconnected",
                                               "INFO Reader thread stopped"}));
    // Reported once, and every wait on the line ended with it.
    EXPECT_EQ(failed_reports, 1);
    EXPECT_TRUE(waiting.ended());
}

// A port that answers each read from a script and says it is open throughout, as a port
// does that Disconnect closes between the reader's test and its next read: the reader must
// tell how its connection ended from the read's status alone.
class ScriptedPort final : public serial::SerialPort {
public:
    explicit ScriptedPort(std::vector<serial::ReadResult> reads) : reads_(std::move(reads)) {}
    serial::ReadResult read(std::size_t, serial::ReadWindow) override
    {
        if (next_ < reads_.size()) return reads_[next_++];
        return {serial::ReadStatus::closed, {}, "The port is closed"};
    }
    serial::WriteResult write(std::span<const char>) override { return {}; }
    bool is_open() const override { return true; }
    void close() override {}

private:
    std::vector<serial::ReadResult> reads_;
    std::size_t next_ = 0;
};

TEST(ReaderEnd, TheReadsStatusAloneTellsTheOperatorsCloseFromAFailedLine)
{
    using serial::ReadStatus;
    struct Case {
        const char* name;
        std::vector<serial::ReadResult> reads;
        std::vector<std::string> lines;  // kind and text
    };
    const Case cases[] = {
        {"closed during a read, with what had arrived",
         {{ReadStatus::data, "\r\nOK", {}},
          {ReadStatus::closed, "\r\n", "The port was closed during the read"}},
         {"RX ", "RX OK", "INFO Reader thread stopped"}},
        {"closed just before the read",
         {{ReadStatus::closed, {}, "The port is closed"}},
         {"INFO Reader thread stopped"}},
        {"the line failed",
         {{ReadStatus::data, "AT", {}}, {ReadStatus::failed, {}, "Input/output error"}},
         {"RX AT", "ERROR Read error: Input/output error", "INFO Reader thread stopped"}},
    };
    for (const Case& c : cases) {
        link::LinkState state;
        const auto port = std::make_shared<ScriptedPort>(c.reads);
        link::reader_loop(state, port, 10000ms, 10000ms);
        std::vector<text::LogEntry> entries;
        state.log.take(entries, 100);
        std::vector<std::string> got;
        for (const auto& e : entries) got.push_back(std::string(text::kind_name(e.kind)) + " " + e.text);
        EXPECT_EQ(got, c.lines) << c.name;
    }
}

}  // namespace
