// A recorded session replayed by the simulated module, through the real window: the log of
// a session taken as the recording and played back, and AT dialogues written from SIMCom's
// documents (tests/data/transcripts/) against the program's two procedures.

#include "app/talvero_app.h"
#include "console/qt_text.h"
#include "tests/window_support/modal.h"
#include "tests/window_support/http_fixture.h"
#include "tests/window_support/module_window_fixture.h"
#include "tools/modem/modem_sim.h"
#include "tools/modem/replay/recording.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <mutex>

#include <gtest/gtest.h>

using namespace talvero;
using namespace std::chrono_literals;
using test::contains_line;
using test::count_lines;
using test::index_of;
using test::wait_until;

namespace {

const std::string ARROW = "\u2192";

std::string transcript(const std::string& name)
{
    return std::string(TALVERO_TEST_DATA) + "/transcripts/" + name;
}

class Replay : public test::ModuleWindowTest {
protected:
    // Plays a recording, the times 100 times faster: a second of the log's resolution
    // becomes 10 ms, well inside the program's shortened pauses.
    void start_replay(sim::Recording recording, bool loose = false)
    {
        sim::Scenario s;
        s.replay = std::make_shared<const sim::Recording>(std::move(recording));
        s.replay_options.loose = loose;
        s.replay_options.speed = 100;
        s.replay_options.report = [this](const std::string& m) {
            std::lock_guard lock(reports_mutex);
            reports.push_back(m);
        };
        start(std::move(s), 0.1);
    }

    // Until nothing more arrives for half a second: the last answers' RX lines are in (the
    // drain runs every 100 ms), so that the whole log of a session can be taken.
    void settle()
    {
        std::size_t seen = lines().size();
        for (int quiet = 0; quiet < 5;) {
            QTest::qWait(100);
            const std::size_t now = lines().size();
            quiet = now == seen ? quiet + 1 : 0;
            seen = now;
        }
    }
    std::vector<std::pair<std::string, std::size_t>> results()
    {
        std::vector<std::pair<std::string, std::size_t>> out;
        for (const auto& r : sim->record().results) out.emplace_back(r.text, r.line);
        return out;
    }
    std::vector<std::string> said()
    {
        std::lock_guard lock(reports_mutex);
        return reports;
    }
    // To its end: the context defined, then the module on the network.
    void run_bring_up(const std::string& apn)
    {
        test::answer_next_prompt(apn, nullptr, nullptr, 30s);
        click(c().connect_gsm_btn);
        ASSERT_TRUE(
            log_has("[INFO] 'AT+CGDCONT=1,\"IP\",\"" + apn + "\"' " + ARROW + " OK (attempt 1)", 30s));
        ASSERT_TRUE(log_has("[INFO] Registered on the network (home).", 30s));
        ASSERT_TRUE(test::wait_until([&] { return !app->procedure(); }, 10s));
    }
    void start_http(const std::string& url, const std::string& apn)
    {
        test::answer_http_prompts(url, apn);
        click(c().http_btn);
    }

    std::mutex reports_mutex;
    std::vector<std::string> reports;
};

const std::string END_OF_RECORDING_TAIL =
    " commands); from now on the module answers as the simulated module does";

// The log view's lines without their times, the device's name put aside (each run has a
// pseudo-terminal of its own).
std::vector<std::string> without_device(std::vector<std::string> lines, const std::string& device)
{
    for (auto& l : lines) {
        for (std::size_t at; (at = l.find(device)) != std::string::npos;)
            l.replace(at, device.size(), "<device>");
    }
    return lines;
}

std::vector<std::string> only(const std::vector<std::string>& lines, bool received)
{
    std::vector<std::string> out;
    for (const auto& l : lines) {
        if ((l.rfind("[RX] ", 0) == 0) == received) out.push_back(l);
    }
    return out;
}

// A session against the usual simulated module (a command by hand while the echo is on,
// the bring-up, the HTTP sequence with a late result); its log, as the window shows it,
// played back. The module then receives the same commands and gives the same results,
// and the window shows the same lines.
TEST_F(Replay, TheWindowsLogPlaysTheSessionAgain)
{
    const std::string url = "http://example.com/get", apn = "internet";
    auto session = [&] {
        send_by_hand("ATI");
        ASSERT_TRUE(log_has("[INFO] 'ATI' " + ARROW + " OK (attempt 1)"));
        // Typed text that reads like one of the log's escapes: the log doubles its backslash,
        // so the replay gets the command back as typed (a mismatch would be reported).
        send_by_hand("AT\\x07");
        ASSERT_TRUE(log_has("[WARN] 'AT\\\\x07' " + ARROW + " ERROR (attempt 1)"));
        run_bring_up(apn);
        start_http(url, apn);
        ASSERT_TRUE(log_has("[INFO] HTTP sequence complete.", 60s));
        settle();
    };

    sim::Scenario first;
    first.time_scale = 0.05;
    first.delays["+SHREQ"] = 12000ms;  // 0.6 s after the request's OK: the first read is refused
    TALVERO_SET_UP(start(first, 0.1));
    session();
    if (HasFatalFailure()) return;
    const std::string log = console::from_qt(c().log_text->toPlainText());
    const auto first_wire = wire();
    const auto first_results = results();
    const auto first_lines = without_device(lines(), sim->device_path());
    ASSERT_TRUE(contains_line(first_lines, "[RX] ATI"));  // echoed
    ASSERT_TRUE(contains_line(first_lines, "[TX] AT\\\\x07"));
    ASSERT_TRUE(contains_line(first_lines, "[WARN] 'AT+SHREAD=0,2048' " + ARROW + " ERROR (attempt 1)"));
    stop();

    TALVERO_SET_UP(start_replay(sim::parse_recording(log, "session.log")));
    session();
    if (HasFatalFailure()) return;
    EXPECT_EQ(wire(), first_wire);
    EXPECT_EQ(results(), first_results);
    const auto again = without_device(lines(), sim->device_path());
    // RX lines are logged at the window's drain, every 100 ms, so where they fall among the
    // lines the workers log (TX lines included) is a matter of timing in any two runs, with
    // or without a replay; each of the two streams keeps its order.
    EXPECT_EQ(only(again, true), only(first_lines, true));
    EXPECT_EQ(only(again, false), only(first_lines, false));
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(again), sorted(first_lines));
    EXPECT_EQ(said(), std::vector<std::string>{"replay: end of the recording (" +
                                               std::to_string(first_wire.size()) + END_OF_RECORDING_TAIL});
}

// The bring-up against the AT manual's answers: AT+CSQ gives +CSQ: 24,0.
TEST_F(Replay, BringUpAgainstTheManualsSignalPoll)
{
    TALVERO_SET_UP(start_replay(sim::load_recording(transcript("signal_poll.txt"))));
    run_bring_up("ctnb");
    const auto l = lines();
    EXPECT_TRUE(contains_line(l, "[INFO] 'AT' " + ARROW + " OK (attempt 1)"));
    EXPECT_TRUE(contains_line(l, "[INFO] 'AT+CPIN?' " + ARROW + " OK (attempt 1)"));
    EXPECT_TRUE(log_has("[RX] +CSQ: 24,0"));
    EXPECT_LT(index_of(l, "[INFO] Signal RSSI: 24"), index_of(l, "[INFO] Signal detected (RSSI=24)"));
    EXPECT_LT(index_of(l, "[INFO] APN set to ctnb"), index_of(l, "[TX] AT+CGDCONT=1,\"IP\",\"ctnb\""));
    // The registration poll is past the recording: the module answers it as it usually does.
    EXPECT_EQ(wire(), (std::vector<std::string>{"AT", "ATE0", "AT+CPIN?", "AT+CSQ",
                                                "AT+CGDCONT=1,\"IP\",\"ctnb\"", "AT+CEREG?", "AT+CGREG?"}));
    EXPECT_EQ(said(), std::vector<std::string>{"replay: end of the recording (5" + END_OF_RECORDING_TAIL});
}

const std::string URL = "http://httpbin.org";
const std::string READ_REFUSED = "[WARN] 'AT+SHREAD=0,2048' " + ARROW + " ERROR (attempt 1)";
const std::string READ_BODY = "[INFO] 'AT+SHREAD=0,387' " + ARROW + " OK (attempt 1)";

// The sequence's lines, and the read sized to the note's 387 bytes after the refused one.
std::vector<std::string> http_sequence(test::AppNetwork app)
{
    auto t = test::http_table(URL, "ctnb", app);
    t.insert(t.end() - 1, "AT+SHREAD=0,387");
    return t;
}

// What the HTTP sequence logs of the note's 387-byte answer, read after a refused read.
void expect_body_read(const std::vector<std::string>& l)
{
    EXPECT_TRUE(contains_line(l, READ_REFUSED));
    EXPECT_TRUE(contains_line(l, "[RX] +SHREQ: \"GET\",200,387"));
    EXPECT_LT(index_of(l, READ_REFUSED), index_of(l, READ_BODY));
    EXPECT_TRUE(contains_line(l, "[RX] +SHREAD: 387"));
    EXPECT_TRUE(contains_line(l, "[RX] {"));
    EXPECT_TRUE(
        contains_line(l, "[RX]     \"X-Amzn-Trace-Id\": \"Root=1-5ed706c8-99b97372ae6f043f805cf243\""));
    EXPECT_TRUE(contains_line(l, "[RX]   \"url\": \"http://httpbin.org/get?user=jack&password=123\""));
    EXPECT_TRUE(contains_line(l, "[INFO] 'AT+SHDISC' " + ARROW + " OK (attempt 1)"));
    EXPECT_FALSE(contains_line(l, "[WARN] No HTTP result from the module within 20 s."));
}

// The note's flow brings the app network up with AT+CNACT=0,1 before any SH* command, and
// so does the sequence: it finds context 0 down, activates it and waits for the module's
// report. The read of 2048 bytes goes out before the request's result and is refused, the
// result comes, and the read of its 387 bytes is answered with the note's body.
TEST_F(Replay, HttpSequenceRunsTheNotesFlow)
{
    TALVERO_SET_UP(start_replay(sim::load_recording(transcript("http_get.txt"))));
    start_http(URL, "ctnb");
    ASSERT_TRUE(log_has("[INFO] HTTP sequence complete.", 60s));
    ASSERT_TRUE(log_has("[RX] }"));  // the body's last line: the body is all in
    const auto expected = http_sequence(test::AppNetwork::down);
    EXPECT_EQ(wire(), expected);
    EXPECT_EQ(tx_lines(), expected);
    const auto l = lines();
    EXPECT_TRUE(contains_line(l, "[RX] +APP PDP: 0,ACTIVE"));
    // The manual's firmware: no connection to drop yet, and no AT+SHINIT.
    EXPECT_TRUE(contains_line(l, "[WARN] 'AT+SHDISC' " + ARROW + " ERROR (attempt 1)"));
    EXPECT_TRUE(contains_line(l, "[WARN] 'AT+SHINIT' " + ARROW + " ERROR (attempt 1)"));
    EXPECT_TRUE(contains_line(l, "[INFO] 'AT+SHCONN' " + ARROW + " OK (attempt 1)"));
    expect_body_read(l);
    // The result came a moment after the request's OK, as the note's flow has it come
    // later (usually after the refusal; before it, the sequence takes it all the same).
    const auto rec = sim->record();
    ASSERT_EQ(rec.unsolicited.size(), 2u);
    EXPECT_EQ(rec.unsolicited[0].text, "+APP PDP: 0,ACTIVE");
    EXPECT_EQ(rec.unsolicited[1].text, "+SHREQ: \"GET\",200,387");
    // The activation's report came before anything more was sent.
    EXPECT_LT(rec.unsolicited[0].written, rec.lines[11].first_byte);
    EXPECT_EQ(said(), std::vector<std::string>{"replay: end of the recording (21" + END_OF_RECORDING_TAIL});
}

// The result is in before the read; the read of 2048 bytes is refused all the same, since
// the module holds only 387, and the sequence reads those.
TEST_F(Replay, HttpSequenceAgainstTheManualsRefusedRead)
{
    TALVERO_SET_UP(start_replay(sim::load_recording(transcript("refused_read.txt"))));
    start_http(URL, "ctnb");
    ASSERT_TRUE(log_has("[INFO] HTTP sequence complete.", 60s));
    ASSERT_TRUE(log_has("[RX] }"));                          // the body's last line: the body is all in
    EXPECT_EQ(wire(), http_sequence(test::AppNetwork::up));  // the app network was up: asked only
    const auto l = lines();
    expect_body_read(l);
    // Written with the request's answer, before the module read the next line.
    const auto rec = sim->record();
    ASSERT_EQ(rec.unsolicited.size(), 1u);
    EXPECT_LT(rec.unsolicited[0].written, rec.lines[17].first_byte);
    EXPECT_EQ(said(), std::vector<std::string>{"replay: end of the recording (20" + END_OF_RECORDING_TAIL});
}

}  // namespace
