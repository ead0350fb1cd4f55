// The Linux serial backend against a real pseudo-terminal whose far end the test plays, and
// the rule that tells a hang-up from a lost race.

#include "serial/hang_up.h"
#include "serial/serial_port.h"
#include "tests/support/process.h"
#include "tests/support/port_fixture.h"
#include "tests/support/pty.h"
#include "tests/support/set_up.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>
#include <vector>

using namespace talvero;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class SerialPosix : public test::PortOnPty {};

TEST_F(SerialPosix, OpensEveryLineRateAndRefusesOthers)
{
    for (std::uint32_t baud : serial::kLineRates) {
        port->close();
        auto opened = serial::open_serial_port(pty.slave_path(), baud);
        ASSERT_TRUE(opened.port) << baud << ": " << opened.error;
        port = opened.port;
    }
    auto bad = serial::open_serial_port(pty.slave_path(), 12345);
    EXPECT_FALSE(bad.port);
    EXPECT_NE(bad.error.find("unsupported baud rate 12345"), std::string::npos) << bad.error;
}

TEST_F(SerialPosix, OpenFailureCarriesTheSystemText)
{
    auto missing = serial::open_serial_port("/dev/ttyDOESNOTEXIST9", 9600);
    EXPECT_FALSE(missing.port);
    EXPECT_EQ(missing.error, "Could not open /dev/ttyDOESNOTEXIST9: No such file or directory");
    auto not_tty = serial::open_serial_port("/dev/null", 9600);
    EXPECT_FALSE(not_tty.port);
    EXPECT_NE(not_tty.error.find("not a serial device"), std::string::npos) << not_tty.error;
}

TEST_F(SerialPosix, InputBufferedBeforeTheOpenIsDiscarded)
{
    port->close();
    pty.write("stale");
    std::this_thread::sleep_for(20ms);
    port = serial::open_serial_port(pty.slave_path(), 9600).port;
    ASSERT_TRUE(port);
    pty.write("fresh");
    EXPECT_EQ(port->read(1024, {500ms, 20ms}).bytes, "fresh");
}

TEST_F(SerialPosix, BytesGoBothWaysUnchanged)
{
    const std::string line = "AT+CSQ\r\n\x00\xff\x11\x13";
    ASSERT_EQ(port->write(line).status, serial::WriteStatus::written);
    EXPECT_EQ(pty.read(line.size()), line);
    const std::string answer = "\r\n+CSQ: 15,99\r\n\r\nOK\r\n\x7f\x03\x1a";
    pty.write(answer);
    EXPECT_EQ(port->read(1024, {500ms, 20ms}).bytes, answer);
}

TEST_F(SerialPosix, ReadReturnsOnceTheLineIsQuietNotAtTheEndOfTheWindow)
{
    pty.write("\r\nOK\r\n");
    const auto start = Clock::now();
    const auto r = port->read(1024, {5000ms, 20ms});
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.status, serial::ReadStatus::data);
    EXPECT_EQ(r.bytes, "\r\nOK\r\n");
    // Generous bound: the point is that it did not wait out the 5 s window.
    EXPECT_LT(took, 4000ms);
}

TEST_F(SerialPosix, QuietReadEndsWithNothingAtTheWindow)
{
    const auto r = port->read(1024, {100ms, 20ms});
    EXPECT_EQ(r.status, serial::ReadStatus::data);
    EXPECT_TRUE(r.bytes.empty());
}

TEST_F(SerialPosix, ReadStopsAtTheByteLimit)
{
    pty.write(std::string(3000, 'x'));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(port->read(1024, {500ms, 20ms}).bytes.size(), 1024u);
}

TEST_F(SerialPosix, CloseFromAnotherThreadWakesAReadAtOnce)
{
    serial::ReadResult r;
    std::thread reader([&] { r = port->read(1024, {60000ms, 20ms}); });
    std::this_thread::sleep_for(50ms);
    const auto start = Clock::now();
    port->close();
    reader.join();
    EXPECT_LT(Clock::now() - start, 30000ms);  // not the 60 s window
    // Ours, not the line's: the reader tells a Disconnect from a failure by this alone.
    EXPECT_EQ(r.status, serial::ReadStatus::closed);
    EXPECT_FALSE(port->is_open());

    const auto again = port->read(1024, {500ms, 20ms});
    EXPECT_EQ(again.status, serial::ReadStatus::closed);
    EXPECT_EQ(again.error, "The port is closed");
    const auto w = port->write(std::string("AT\r\n"));
    EXPECT_EQ(w.status, serial::WriteStatus::closed);
    EXPECT_EQ(w.error, "The port is closed");
    port->close();  // a second close is harmless
}

TEST_F(SerialPosix, CloseWakesAWriteStuckOnAFullLine)
{
    // Nobody reads the master side: the pty's buffer fills and the write blocks.
    serial::WriteResult w;
    std::thread writer([&] { w = port->write(std::string(1 << 20, 'A')); });
    std::this_thread::sleep_for(100ms);
    port->close();
    writer.join();
    EXPECT_EQ(w.status, serial::WriteStatus::closed);
    EXPECT_EQ(w.error, "The port was closed during the write");
}

TEST_F(SerialPosix, HangUpIsOneFailedReadWithTheSystemText)
{
    pty.write("last words");
    EXPECT_EQ(port->read(1024, {500ms, 20ms}).bytes, "last words");
    pty.hang_up();
    // Every read from now on fails at once with the same text, never an empty success
    // that would keep a reader spinning.
    const auto first = port->read(1024, {500ms, 20ms});
    ASSERT_EQ(first.status, serial::ReadStatus::failed);
    EXPECT_FALSE(first.error.empty());
    const auto second = port->read(1024, {500ms, 20ms});
    EXPECT_EQ(second.status, serial::ReadStatus::failed);
    EXPECT_EQ(second.error, first.error);
    std::printf("hang-up reads as: %s\n", first.error.c_str());
    EXPECT_TRUE(port->is_open());  // only the operator's Disconnect ends the connection
    EXPECT_EQ(port->write(std::string("AT\r\n")).status, serial::WriteStatus::failed);
}

TEST_F(SerialPosix, ASecondReaderTakingTheBytesFirstIsNoHangUp)
{
    // Both sides wait for the same bytes; whoever reads second finds nothing although the
    // line was reported ready. That is a lost race, not a hang-up.
    test::SecondReader other(pty);
    ASSERT_TRUE(other.ok());
    std::atomic<bool> talking{true};
    std::thread module([&] {
        while (talking.load()) {
            pty.write("\r\nOK\r\n");
            std::this_thread::sleep_for(1ms);
        }
    });
    std::size_t ours = 0;
    std::vector<std::string> failures;
    const auto until = Clock::now() + 3s;
    while (Clock::now() < until && failures.size() < 3) {
        const auto r = port->read(1024, {100ms, 20ms});
        if (r.status != serial::ReadStatus::data) failures.push_back(r.error);
        ours += r.bytes.size();
    }
    talking = false;
    module.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " reads failed, the first with: " << failures.front();
    EXPECT_GT(ours, 0u);
    // Without races won by the other side the test would prove nothing.
    EXPECT_GT(other.bytes_taken(), 0u);
    std::printf("bytes taken: %zu by the port, %zu by the second reader\n", ours, other.bytes_taken());

    // The far end going away is still a failed read, for both readers.
    pty.hang_up();
    serial::ReadResult r = port->read(1024, {500ms, 20ms});
    // Bytes that came before the hang-up first.
    if (r.status == serial::ReadStatus::data) r = port->read(1024, {500ms, 20ms});
    EXPECT_EQ(r.status, serial::ReadStatus::failed);
    EXPECT_EQ(r.error, "The device was disconnected");
    EXPECT_TRUE(test::wait_until([&] { return other.saw_hang_up(); }, 2s));
}

TEST_F(SerialPosix, ClosingReleasesTheDescriptor)
{
    port->close();
    port.reset();
    const std::size_t before = test::open_descriptor_count();
    for (int i = 0; i < 50; ++i) {
        auto p = serial::open_serial_port(pty.slave_path(), 9600).port;
        ASSERT_TRUE(p);
        p->close();
    }
    EXPECT_EQ(test::open_descriptor_count(), before);
}

// Root may open a device that is held exclusively, so these only mean something as an
// ordinary user, which is how operators run the program.
TEST_F(SerialPosix, ReconnectsWhileTheFarEndKeepsTheLineUp)
{
    // The pseudo-terminal outlives our close, as every simulated module's does (and a
    // built-in UART's): the exclusive flag must not outlive the connection.
    for (int i = 0; i < 3; ++i) {
        port->close();
        auto again = serial::open_serial_port(pty.slave_path(), 115200);
        ASSERT_TRUE(again.port) << again.error;
        port = again.port;
    }
    pty.write("still there");
    EXPECT_EQ(port->read(1024, {500ms, 20ms}).bytes, "still there");
}

// Forms a lost line takes that a pseudo-terminal does not show on demand (EIO, a driver
// that never reports POLLHUP), next to the lost race, fed as poll() and read() report them.
TEST(HangUpDetector, TellsAHangUpFromALostRace)
{
    struct Step {
        short revents;
        ssize_t n;
        int err;
        bool quiet_after = false;  // poll() then found the line not ready
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<std::string> outcome;  // after the last step
        std::size_t fails_at;                // index of the step that must fail
    };
    const std::vector<Step> races_then_quiet(250, Step{POLLIN, 0, 0, true});
    // The other reader is inside its read each time we try (Linux then says EAGAIN).
    const std::vector<Step> other_reader_busy(1000, Step{POLLIN, -1, EAGAIN});
    std::vector<Step> eof_while_ready(serial::HangUpDetector::kEmptyReadsInARow, Step{POLLIN, 0, 0});
    std::vector<Step> races_with_bytes_between;
    for (int i = 0; i < 3 * serial::HangUpDetector::kEmptyReadsInARow; ++i) {
        races_with_bytes_between.push_back(i % 50 == 49 ? Step{POLLIN, 12, 0} : Step{POLLIN, 0, 0});
    }
    const Case cases[] = {
        {"bytes", {{POLLIN, 6, 0}}, std::nullopt, 0},
        {"lost race", {{POLLIN, 0, 0}}, std::nullopt, 0},
        {"lost race, EAGAIN", {{POLLIN, -1, EAGAIN}}, std::nullopt, 0},
        {"interrupted", {{POLLIN, -1, EINTR}}, std::nullopt, 0},
        {"many races, the line quiet after each", races_then_quiet, std::nullopt, 0},
        {"races won now and then", races_with_bytes_between, std::nullopt, 0},
        {"the other reader busy for long", other_reader_busy, std::nullopt, 0},
        {"POLLHUP", {{POLLIN | POLLHUP, 0, 0}}, "The device was disconnected", 0},
        {"POLLERR", {{POLLIN | POLLERR, 0, 0}}, "The device was disconnected", 0},
        // The other reader still inside its read when the line went: the same hang-up.
        {"POLLHUP, EAGAIN", {{POLLHUP, -1, EAGAIN}}, "The device was disconnected", 0},
        // What a read meets while the kernel is still hanging the line up, whatever the
        // poll before it saw: the same hang-up, in the same words.
        {"EIO", {{POLLIN, -1, EIO}}, "The device was disconnected", 0},
        {"POLLHUP, EIO", {{POLLIN | POLLHUP, -1, EIO}}, "The device was disconnected", 0},
        // Any other failure keeps the system's text.
        {"ENODEV", {{POLLIN, -1, ENODEV}}, "No such device", 0},
        {"end of file while the line stays ready", eof_while_ready, "The device was disconnected",
         eof_while_ready.size() - 1},
    };
    for (const Case& c : cases) {
        serial::HangUpDetector d;
        std::optional<std::string> got;
        std::size_t i = 0;
        for (; i < c.steps.size(); ++i) {
            got = d.after_read(c.steps[i].revents, c.steps[i].n, c.steps[i].err);
            if (got) break;
            if (c.steps[i].quiet_after) d.line_quiet();
        }
        EXPECT_EQ(got, c.outcome) << c.name;
        if (c.outcome) {
            EXPECT_EQ(i, c.fails_at) << c.name;
        }
    }
}

}  // namespace
