// The reader thread on a real pseudo-terminal: what reaches the command waits and what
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

class Reader : public ::testing::Test {
protected:
    void SetUp() override { TALVERO_SET_UP(test::require(pty)); }
    void start(serial::ReadWindow window)
    {
        auto opened = serial::open_serial_port(pty.slave_path(), 115200);
        ASSERT_TRUE(opened.port) << opened.error;
        port = opened.port;
        state.serial.set(port);
        thread = std::thread([this, window] { link::reader_loop(state, port, window); });
    }
    void TearDown() override { stop(); }
    void stop()
    {
        if (!thread.joinable()) return;
        state.read_thread_stop = true;
        port->close();
        thread.join();
    }
    std::string piece(std::chrono::milliseconds timeout = 5s)
    {
        auto p = state.response_buffer.take(timeout);
        return p ? *p : "<nothing>";
    }
    std::vector<text::LogRecord> records()
    {
        std::vector<text::LogRecord> out;
        while (auto r = state.rx_queue.try_take()) out.push_back(std::move(*r));
        return out;
    }
    std::string all_pieces()
    {
        std::string out;
        while (auto p = state.response_buffer.try_take()) out += *p;
        return out;
    }

    test::Pty pty;
    std::shared_ptr<serial::SerialPort> port;
    link::LinkState state;
    std::thread thread;
};

TEST_F(Reader, EachPieceReachesTheWaitsAtOnceWhileTheLogGetsTheWindowWhole)
{
    // A quiet gap far longer than the test's steps: the log's record can only be complete
    // once the line has been quiet for 2 s, yet the waits see every piece at once.
    ASSERT_NO_FATAL_FAILURE(start({10000ms, 2000ms}));
    pty.write("\r\nO");
    EXPECT_EQ(piece(), "\r\nO");
    EXPECT_TRUE(state.rx_queue.empty());
    pty.write("K\r\n");
    EXPECT_EQ(piece(), "K\r\n");
    EXPECT_TRUE(state.rx_queue.empty());
    auto record = state.rx_queue.take(10s);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, LogKind::Rx);
    EXPECT_EQ(record->text, "\r\nOK\r\n");
}

TEST_F(Reader, LogRecordsKeepTheReadLimitOfOneWindow)
{
    ASSERT_NO_FATAL_FAILURE(start({10000ms, 200ms}));
    std::string text;
    for (int i = 0; text.size() < 3000; ++i) text += "+FLOOD: " + std::to_string(i) + "\r\n";
    text.resize(3000);
    pty.write(text);
    std::vector<text::LogRecord> got;
    ASSERT_TRUE(test::wait_until(
        [&] {
            for (auto& r : records()) got.push_back(std::move(r));
            std::size_t n = 0;
            for (const auto& r : got) n += r.text.size();
            return n >= text.size();
        },
        10s));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].text, text.substr(0, 1024));
    EXPECT_EQ(got[1].text, text.substr(1024, 1024));
    EXPECT_EQ(got[2].text, text.substr(2048));
    EXPECT_EQ(all_pieces(), text);
}

TEST_F(Reader, ACharacterSplitBetweenPiecesArrivesWholeInBoth)
{
    ASSERT_NO_FATAL_FAILURE(start({10000ms, 50ms}));
    // é (C3 A9) and € (E2 82 AC) cut inside, with pauses longer than the quiet gap, so that
    // the cuts fall between pieces and between log records.
    const char* parts[] = {"\r\n+X: \xC3", "\xA9\xE2\x82", "\xAC\r\n\r\nOK\r\n"};
    for (const char* p : parts) {
        pty.write(p);
        std::this_thread::sleep_for(150ms);
    }
    const std::string whole = "\r\n+X: \xC3\xA9\xE2\x82\xAC\r\n\r\nOK\r\n";
    std::string pieces;
    ASSERT_TRUE(test::wait_until(
        [&] {
            pieces += all_pieces();
            return pieces.size() >= whole.size();
        },
        5s));
    EXPECT_EQ(pieces, whole);
    std::string logged;
    ASSERT_TRUE(test::wait_until(
        [&] {
            for (const auto& r : records()) logged += r.text;
            return logged.size() >= whole.size();
        },
        5s));
    EXPECT_EQ(logged, whole);
    EXPECT_EQ(pieces.find(text::kReplacementChar), std::string::npos);
}

TEST_F(Reader, ASecondReaderOnTheDeviceIsNoHangUpButTheFarEndClosingIs)
{
    test::SecondReader other(pty);
    ASSERT_TRUE(other.ok());
    ASSERT_NO_FATAL_FAILURE(start({500ms, 20ms}));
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

    const auto during = records();
    for (const auto& r : during) EXPECT_NE(r.kind, LogKind::Error) << r.text;
    EXPECT_TRUE(thread.joinable());  // still reading
    const std::string ours = all_pieces();
    EXPECT_FALSE(ours.empty());
    EXPECT_GT(other.bytes_taken(), 0u);  // the races happened
    std::printf("3 s shared: %zu bytes to the waits, %zu to the second reader; reader CPU %.0f ms\n",
                ours.size(), other.bytes_taken(),
                static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6);

    pty.hang_up();
    thread.join();  // a failed read ends the reader on its own
    std::vector<std::string> after;
    for (const auto& r : records()) {
        if (r.kind != LogKind::Rx) after.push_back(std::string(text::kind_name(r.kind)) + " " + r.text);
    }
    EXPECT_EQ(after, (std::vector<std::string>{"ERROR Read error: The device was disconnected",
                                               "INFO Reader thread stopped"}));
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
        std::vector<std::string> records;  // kind and text
    };
    const Case cases[] = {
        {"closed during a read, with what had arrived",
         {{ReadStatus::data, "\r\nOK", {}},
          {ReadStatus::closed, "\r\n", "The port was closed during the read"}},
         {"RX \r\nOK\r\n", "INFO Reader thread stopped"}},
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
        // A window longer than any pause of a busy machine: each case's reads are one record.
        link::reader_loop(state, port, {10000ms, 10000ms});
        std::vector<std::string> got;
        while (auto r = state.rx_queue.try_take())
            got.push_back(std::string(text::kind_name(r->kind)) + " " + r->text);
        EXPECT_EQ(got, c.records) << c.name;
    }
}

}  // namespace
