// End to end through the real window against the simulated module on a pseudo-terminal:
// the operator's clicks, typed text and prompt answers on one side, the wire record and
// the log view on the other.

#include "app/talvero_app.h"
#include "console/qt_text.h"
#include "tests/support/log_sink.h"
#include "tests/window_support/modal.h"
#include "tests/window_support/http_fixture.h"
#include "tests/window_support/module_window_fixture.h"
#include "tools/modem/modem_sim.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

using namespace talvero;
using namespace std::chrono_literals;
using test::answer_http_prompts;
using test::AppNetwork;
using test::ARROW;
using test::contains_line;
using test::count_lines;
using test::http_table;
using test::index_of;
using test::READ_LINE;
using test::REQUEST_LINE;
using test::result_line;
using test::result_written;
using test::results_of_requests;
using test::SEQUENCE_LINES;
using test::wait_until;

namespace {

class EndToEnd : public test::ModuleWindowTest {};

sim::Scenario fast_module()
{
    sim::Scenario s;
    s.time_scale = 0.05;
    return s;
}

TEST_F(EndToEnd, ManualCommandShowsTxRxAndTheOutcome)
{
    TALVERO_SET_UP(start(fast_module(), 0.1));
    send_by_hand("  AT+CSQ  ");
    ASSERT_TRUE(log_has("[INFO] 'AT+CSQ' " + ARROW + " OK (attempt 1)"));
    ASSERT_TRUE(log_has("[RX] OK"));
    const auto l = lines();
    EXPECT_TRUE(contains_line(l, "[TX] AT+CSQ"));
    EXPECT_TRUE(contains_line(l, "[RX] +CSQ: 15,99"));
    EXPECT_TRUE(contains_line(l, "[RX] AT+CSQ"));  // the module still echoes
    EXPECT_EQ(wire(), std::vector<std::string>{"AT+CSQ"});
    EXPECT_EQ(c().manual_entry->text(), QStringLiteral("  AT+CSQ  "));
}

TEST_F(EndToEnd, ManualCommandOnASilentLineRetriesThenProbesTheLink)
{
    sim::Scenario s = fast_module();
    s.silent = true;
    TALVERO_SET_UP(start(s, 0.02));
    send_by_hand("AT+CGMR");
    ASSERT_TRUE(log_has("[ERROR] Failed to restore AT link. Check connection.", 60s));
    const auto l = lines();
    std::vector<std::string> expected{"[INFO] Connected to " + sim->device_path() + " @ 115200"};
    const auto silent = test::silent_line_log("AT+CGMR");
    expected.insert(expected.end(), silent.begin(), silent.end());
    EXPECT_EQ(l, expected);
    EXPECT_EQ(count_lines(wire(), "AT+CGMR"), 20u);
    EXPECT_EQ(count_lines(wire(), "AT"), 10u);
}

TEST_F(EndToEnd, BringUpWaitsForSignalThenDefinesTheContext)
{
    sim::Scenario s = fast_module();
    s.no_signal_polls = 2;
    s.rssi = 17;
    TALVERO_SET_UP(start(s, 0.1));
    std::string title, label;
    test::answer_next_prompt("internet", &title, &label, 30s);
    click(c().connect_gsm_btn);
    const std::string cgdcont = "AT+CGDCONT=1,\"IP\",\"internet\"";
    ASSERT_TRUE(log_has("[INFO] Registered on the network (home).", 30s));
    EXPECT_EQ(title, "APN");
    EXPECT_EQ(label, "Enter APN:");

    const auto l = lines();
    EXPECT_EQ(count_lines(l, "[INFO] Signal RSSI: 99"), 2u);
    EXPECT_EQ(count_lines(l, "[WARN] No signal yet (1)... waiting..."), 1u);
    EXPECT_EQ(count_lines(l, "[WARN] No signal yet (2)... waiting..."), 1u);
    EXPECT_EQ(count_lines(l, "[INFO] Signal RSSI: 17"), 1u);
    const long checking = index_of(l, "[INFO] Checking signal...");
    const long detected = index_of(l, "[INFO] Signal detected (RSSI=17)");
    const long apn_set = index_of(l, "[INFO] APN set to internet");
    const long tx = index_of(l, "[TX] " + cgdcont);
    EXPECT_GE(checking, 0);
    EXPECT_LT(checking, detected);
    EXPECT_LT(detected, apn_set);
    EXPECT_LT(apn_set, tx);  // logged before the APN command's TX line

    // A wire other than this one ends the test here: the gaps below read its lines by index.
    ASSERT_EQ(wire(), (std::vector<std::string>{"AT", "ATE0", "AT+CPIN?", "AT+CSQ", "AT+CSQ", "AT+CSQ",
                                                cgdcont, "AT+CEREG?", "AT+CGREG?"}));
    // A cycle with 99 lasts the pause before the drain plus the longer pause after it: each
    // at least the two pauses configured, so a cycle with a pause shorter than the one after
    // a 99 (1 s of 2 s: 200 ms here where 300 ms are due) is caught. The module stamps what it
    // reads on its own thread a little after it came: a twentieth of the cycle is allowed
    // for that, where a wrong pause takes a third off it.
    const auto rec = sim->record();
    const Timings t = Timings{}.scaled(0.1);
    const auto cycle = t.csq_before_drain + t.csq_no_signal_pause;
    for (std::size_t i = 4; i <= 5; ++i) {
        const auto gap = rec.lines[i].first_byte - rec.lines[i - 1].first_byte;
        EXPECT_GE(gap, cycle - cycle / 20) << i;
        std::printf("signal poll cycle %zu on the wire: %.3f s (configured %.3f s)\n", i - 3,
                    std::chrono::duration<double>(gap).count(), std::chrono::duration<double>(cycle).count());
    }
}

// An auto-baud start, the module's factory setting: the first AT lines get no answer at all,
// not even their echo, and the bring-up sends AT again until the module has synced.
TEST_F(EndToEnd, BringUpThroughAnAutoBaudStart)
{
    sim::Scenario s = fast_module();
    s.unanswered_ats = 3;
    TALVERO_SET_UP(start(s, 0.1));
    std::string title;
    test::answer_next_prompt("internet", &title, nullptr, 60s);
    click(c().connect_gsm_btn);
    const std::string cgdcont = "AT+CGDCONT=1,\"IP\",\"internet\"";
    ASSERT_TRUE(log_has("[INFO] '" + cgdcont + "' " + ARROW + " OK (attempt 1)", 60s));
    EXPECT_EQ(title, "APN");
    const auto l = lines();
    long at = index_of(l, "[INFO] Connected to " + sim->device_path() + " @ 115200");
    for (int i = 1; i <= 3; ++i) {
        const long warn = index_of(l, "[WARN] No response for 'AT' (try " + std::to_string(i) + "/20)");
        EXPECT_GT(warn, at) << i;
        at = warn;
    }
    EXPECT_GT(index_of(l, "[INFO] 'AT' " + ARROW + " OK (attempt 4)"), at);
    EXPECT_FALSE(contains_line(l, "[WARN] No response for 'AT' (try 4/20)"));
    EXPECT_EQ(count_lines(l, "[TX] AT"), 4u);
    EXPECT_TRUE(contains_line(l, "[INFO] Signal detected (RSSI=15)"));
    // On the wire: four AT lines, of which the module answered only the last.
    const auto rec = sim->record();
    ASSERT_GE(rec.lines.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(rec.lines[i].text, "AT") << i;
    ASSERT_FALSE(rec.results.empty());
    EXPECT_EQ(rec.results.front().line, 3u);
    EXPECT_EQ(rec.results.front().text, "OK");
}

TEST_F(EndToEnd, CancellingTheApnPromptSendsNothing)
{
    TALVERO_SET_UP(start(fast_module(), 0.1));
    test::answer_next_prompt(std::nullopt, nullptr, nullptr, 30s);
    click(c().connect_gsm_btn);
    ASSERT_TRUE(log_has("[INFO] APN entry cancelled.", 30s));
    test::let_stragglers_arrive(300ms);
    EXPECT_EQ(wire(), (std::vector<std::string>{"AT", "ATE0", "AT+CPIN?", "AT+CSQ"}));
}

// A refused APN is asked for again, with the reason and the text as typed; cancelled
// there, nothing is sent and Connect GSM ends as a cancel does.
TEST_F(EndToEnd, ApnWithADoubleQuoteIsRefusedAndAskedAgain)
{
    TALVERO_SET_UP(start(fast_module(), 0.1));
    std::vector<test::PromptSeen> seen;
    test::answer_prompts_in_turn({"inter\"net", std::nullopt}, &seen, 30s);
    click(c().connect_gsm_btn);
    ASSERT_TRUE(log_has("[INFO] APN entry cancelled.", 30s));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].label, "Enter APN:");
    EXPECT_EQ(seen[1].title, "APN");
    EXPECT_EQ(seen[1].label, "The APN must not contain a double quote (\").\n\nEnter APN:");
    EXPECT_EQ(seen[1].offered, "inter\"net");
    test::let_stragglers_arrive(300ms);
    EXPECT_EQ(wire().back(), "AT+CSQ");
    EXPECT_FALSE(contains_line(lines(), "[INFO] APN set to inter\"net"));
}

TEST_F(EndToEnd, HttpHappyPathAtTheRealTimings)
{
    sim::Scenario s;  // the module at its usual pace
    // At least the read's 2048 bytes, so the first read is answered.
    s.body = "hello\r\nOK\r\n+SHREAD: 99\r\n" + sim::sized_body(3000);
    // A server that answers at once: the request's result comes with its OK, so it is there
    // before the read. (A result 0 ms after the OK is a race with the read.)
    s.shreq_result_with_ok = true;
    s.app_network_up = true;        // brought up before: the sequence only asks
    TALVERO_SET_UP(start(s, 1.0));  // and the program at its own
    const std::string url = "http://example.com";
    answer_http_prompts(url, "iot.test");
    click(c().http_btn);
    ASSERT_TRUE(log_has("[INFO] HTTP sequence complete.", 120s));

    EXPECT_EQ(tx_lines(), http_table(url, "iot.test", AppNetwork::up));
    EXPECT_EQ(wire(), http_table(url, "iot.test", AppNetwork::up));
    const auto l = lines();
    EXPECT_TRUE(contains_line(l, "[INFO] PDP context active after 1 tries."));
    // The URL goes out twice, identically.
    EXPECT_EQ(count_lines(wire(), "AT+SHCONF=\"URL\",\"" + url + "\""), 1u);
    EXPECT_EQ(count_lines(wire(), "AT+SHREQ=\"" + url + "\",1"), 1u);
    // The activation poll: 2 s after the activation command, 1 s after the query.
    const auto rec = sim->record();
    const auto poll = rec.lines[8].first_byte - rec.lines[6].first_byte;
    EXPECT_GE(poll, 2500ms);  // 2 s + 1 s of pauses; the measured figure is printed
    std::printf("activation poll on the wire: %.3f s\n", std::chrono::duration<double>(poll).count());
    // The body reached the log (line by line, like everything received).
    ASSERT_TRUE(log_has("[RX] hello"));
    // Nothing the sequence logs comes after its last line but RX lines.
    const long done = index_of(l, "[INFO] HTTP sequence complete.");
    for (std::size_t i = static_cast<std::size_t>(done) + 1; i < l.size(); ++i) {
        EXPECT_EQ(l[i].rfind("[RX]", 0), 0u) << l[i];
    }
}

TEST_F(EndToEnd, HttpActivationNeverReported)
{
    sim::Scenario s = fast_module();
    s.cgact_success_try = 0;
    TALVERO_SET_UP(start(s, 0.1));
    answer_http_prompts("http://example.com", "internet");
    click(c().http_btn);
    ASSERT_TRUE(log_has("[ERROR] Failed to activate PDP context.", 60s));
    const auto l = lines();
    long at = -1;
    for (int i = 1; i <= 5; ++i) {
        const long next = index_of(l, "[WARN] PDP not active yet (attempt " + std::to_string(i) + ")");
        EXPECT_GT(next, at);
        at = next;
    }
    EXPECT_LT(at, index_of(l, "[ERROR] Failed to activate PDP context."));
    test::let_stragglers_arrive(300ms);
    EXPECT_EQ(count_lines(wire(), "AT+CGACT=1,1"), 5u);
    EXPECT_EQ(count_lines(wire(), "AT+CGPADDR"), 0u);
}

TEST_F(EndToEnd, HttpConnectionRefusedEndsTheSequence)
{
    sim::Scenario s = fast_module();
    s.shconn_fails = true;
    s.delays["AT+SHCONN fail"] = 2000ms;  // within the first attempt's wait
    TALVERO_SET_UP(start(s, 0.1));
    answer_http_prompts("http://example.com", "internet");
    click(c().http_btn);
    ASSERT_TRUE(log_has("[ERROR] HTTP connection failed (SHCONN ERROR).", 60s));
    const auto l = lines();
    const long warn = index_of(l, "[WARN] 'AT+SHCONN' " + ARROW + " ERROR (attempt 1)");
    EXPECT_GE(warn, 0);
    EXPECT_LT(warn, index_of(l, "[ERROR] HTTP connection failed (SHCONN ERROR)."));
    test::let_stragglers_arrive(300ms);
    EXPECT_EQ(wire().back(), "AT+SHCONN");
    EXPECT_FALSE(contains_line(l, "[INFO] HTTP sequence complete."));
}

const std::string READ = "AT+SHREAD=0,2048";
const std::string READ_REFUSED = "[WARN] '" + READ + "' " + ARROW + " ERROR (attempt 1)";
const std::string READ_OK = "[INFO] '" + READ + "' " + ARROW + " OK (attempt 1)";
const std::string NO_RESULT = "[WARN] No HTTP result from the module within 20 s.";
const std::string WITHOUT_BODY = "[WARN] HTTP sequence ended without the body.";

TEST_F(EndToEnd, HttpRequestErrorDoesNotStopTheSequence)
{
    sim::Scenario s = fast_module();
    s.shreq_fails = true;
    TALVERO_SET_UP(start(s, 0.5));  // a wait for a result would last 10 s
    const std::string url = "http://example.com/x";
    answer_http_prompts(url, "internet");
    click(c().http_btn);
    ASSERT_TRUE(log_has(WITHOUT_BODY, 60s));
    const auto l = lines();
    EXPECT_FALSE(contains_line(l, "[INFO] HTTP sequence complete."));
    EXPECT_TRUE(contains_line(l, "[WARN] 'AT+SHREQ=\"" + url + "\",1' " + ARROW + " ERROR (attempt 1)"));
    EXPECT_TRUE(contains_line(l, READ_REFUSED));
    EXPECT_FALSE(contains_line(l, NO_RESULT));
    EXPECT_EQ(wire(), http_table(url, "internet"));
    // The disconnect follows the refused read at once.
    const auto rec = sim->record();
    ASSERT_EQ(rec.lines.size(), SEQUENCE_LINES);
    EXPECT_LT(rec.lines[SEQUENCE_LINES - 1].first_byte - result_written(rec, READ_LINE),
              Timings{}.scaled(0.5).shreq_timeout / 2);
}

// The request's result line comes after the first read, as on a real network: that read is
// refused, the sequence waits for the line and reads once more, sized to the result (the
// module refuses a read longer than the body), whatever the status; nothing when it is 0.
struct LateResult {
    const char* name;
    int status;
    std::string body;
    std::string second_read;  // "" when there is nothing to read
};

void PrintTo(const LateResult& p, std::ostream* os)
{
    *os << p.name;
}

class HttpLateResult : public EndToEnd, public ::testing::WithParamInterface<LateResult> {};

TEST_P(HttpLateResult, IsWaitedForThenReadSizedToIt)
{
    const LateResult& p = GetParam();
    sim::Scenario s = fast_module();
    s.delays["+SHREQ"] = 12000ms;  // 0.6 s after the request's OK at this pace
    s.http_status = p.status;
    s.body = p.body;
    // The request's limit is 4 s; attempts of 1 s leave room on a busy machine.
    TALVERO_SET_UP(start(s, 0.2));
    const std::string url = "http://example.com/get";
    answer_http_prompts(url, "internet");
    click(c().http_btn);
    ASSERT_TRUE(log_has("[INFO] HTTP sequence complete.", 60s));

    auto expected = http_table(url, "internet");
    if (!p.second_read.empty()) expected.insert(expected.end() - 1, p.second_read);
    ASSERT_EQ(wire(), expected);
    EXPECT_EQ(tx_lines(), expected);

    // The first read went out before the result line, the second only after it.
    const auto rec = sim->record();
    const auto results = results_of_requests(rec);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, result_line(p.status, p.body));
    EXPECT_LT(rec.lines[READ_LINE].first_byte, results[0].written);
    EXPECT_GT(rec.lines[READ_LINE + 1].first_byte, results[0].written);

    ASSERT_TRUE(log_has("[RX] " + result_line(p.status, p.body)));
    const auto l = lines();
    EXPECT_EQ(count_lines(l, READ_REFUSED), 1u);
    EXPECT_FALSE(contains_line(l, NO_RESULT));
    if (p.second_read.empty()) {
        EXPECT_FALSE(contains_line(l, "[RX] +SHREAD: 0"));
        return;
    }
    const std::size_t n = std::min<std::size_t>(p.body.size(), 2048);
    ASSERT_TRUE(log_has("[INFO] '" + p.second_read + "' " + ARROW + " OK (attempt 1)"));
    ASSERT_TRUE(log_has("[RX] +SHREAD: " + std::to_string(n)));
    ASSERT_TRUE(log_has("[RX] " + p.body.substr(0, p.body.find('\r'))));
    const long refused = index_of(l, READ_REFUSED);
    EXPECT_GT(index_of(l, "[TX] " + p.second_read, static_cast<std::size_t>(refused)), refused);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpLateResult,
    ::testing::Values(LateResult{"fifteen_bytes", 200, "hello\r\nOK\r\nbye!", "AT+SHREAD=0,15"},
                      LateResult{"not_found", 404, "no such page", "AT+SHREAD=0,12"},
                      LateResult{"empty", 204, "", ""},
                      LateResult{"longer_than_one_read", 200, sim::sized_body(5000), "AT+SHREAD=0,2048"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(EndToEnd, HttpResultThatNeverComesEndsTheWaitWithAWarning)
{
    sim::Scenario s = fast_module();
    s.delays["+SHREQ"] = 600000ms;  // 30 s at this pace, far past the request's limit
    TALVERO_SET_UP(start(s, 0.1));
    const std::string url = "http://example.com";
    answer_http_prompts(url, "internet");
    click(c().http_btn);
    ASSERT_TRUE(log_has(WITHOUT_BODY, 60s));
    EXPECT_EQ(wire(), http_table(url, "internet"));
    const auto l = lines();
    const long refused = index_of(l, READ_REFUSED);
    const long warned = index_of(l, NO_RESULT);
    EXPECT_GE(refused, 0);
    EXPECT_GT(warned, refused);
    const long disconnect = index_of(l, "[TX] AT+SHDISC", static_cast<std::size_t>(refused));
    EXPECT_GT(disconnect, warned);
    // A failure is not reported as success: the last line says no body came, after AT+SHDISC.
    EXPECT_GT(index_of(l, WITHOUT_BODY), disconnect);
    EXPECT_FALSE(contains_line(l, "[INFO] HTTP sequence complete."));

    // The wait ran its whole limit, counted from the request's OK. (The OK is stamped on the
    // module's thread just after its write; allow that stamp a little lateness.)
    const auto rec = sim->record();
    ASSERT_EQ(rec.lines.size(), SEQUENCE_LINES);
    EXPECT_GE(rec.lines[SEQUENCE_LINES - 1].first_byte - result_written(rec, REQUEST_LINE),
              Timings{}.scaled(0.1).shreq_timeout - 50ms);
    EXPECT_TRUE(results_of_requests(rec).empty());
}

// The result line with the request's OK, as from a server that answers at once: nothing is
// waited for. A body of at least 2048 bytes is read at once, and the wire is the plain
// sequence's; a shorter one is read once more, sized to the result; an empty one not.
struct ImmediateResult {
    const char* name;
    std::string body;
    std::string second_read;  // "" when the first read is the only one
};

void PrintTo(const ImmediateResult& p, std::ostream* os)
{
    *os << p.name;
}

class HttpImmediateResult : public EndToEnd, public ::testing::WithParamInterface<ImmediateResult> {};

TEST_P(HttpImmediateResult, NeedsNoWait)
{
    const ImmediateResult& p = GetParam();
    sim::Scenario s = fast_module();
    s.shreq_result_with_ok = true;
    s.body = p.body;
    TALVERO_SET_UP(start(s, 0.5));  // a wait for a result would last 10 s
    const std::string url = "http://example.com";
    answer_http_prompts(url, "internet");
    click(c().http_btn);
    ASSERT_TRUE(log_has("[INFO] HTTP sequence complete.", 60s));
    auto expected = http_table(url, "internet");
    if (!p.second_read.empty()) expected.insert(expected.end() - 1, p.second_read);
    EXPECT_EQ(wire(), expected);
    EXPECT_EQ(tx_lines(), expected);

    const auto rec = sim->record();
    ASSERT_EQ(rec.lines.size(), expected.size());
    const auto results = results_of_requests(rec);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_LE(results[0].written, rec.lines[READ_LINE].first_byte);
    // Whatever follows the refused or answered read goes out at once.
    EXPECT_LT(rec.lines.back().first_byte - result_written(rec, READ_LINE),
              Timings{}.scaled(0.5).shreq_timeout / 2);

    const auto l = lines();
    EXPECT_TRUE(contains_line(l, p.body.size() >= 2048 ? READ_OK : READ_REFUSED));
    EXPECT_FALSE(contains_line(l, NO_RESULT));
    if (!p.body.empty()) {
        ASSERT_TRUE(log_has("[RX] +SHREAD: " + std::to_string(std::min<std::size_t>(p.body.size(), 2048))));
        ASSERT_TRUE(log_has("[RX] hello"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HttpImmediateResult,
                         ::testing::Values(ImmediateResult{"a_full_read", "hello\r\n" + sim::sized_body(2041),
                                                           ""},
                                           ImmediateResult{"short", "hello\r\nworld", "AT+SHREAD=0,12"},
                                           ImmediateResult{"empty", "", ""}),
                         [](const auto& p) { return std::string(p.param.name); });

// The sequence reads the first 2048 bytes and disconnects; the rest of a longer body is
// read by hand in 2048-byte windows after the request is made again, as the README says.
TEST_F(EndToEnd, LongBodyIsReadByHandInWindows)
{
    sim::Scenario s = fast_module();
    s.body = std::string(3000, 'x');
    TALVERO_SET_UP(start(s, 0.1));
    answer_http_prompts("http://example.com", "internet");
    click(c().http_btn);
    ASSERT_TRUE(log_has("[INFO] HTTP sequence complete.", 60s));
    ASSERT_TRUE(log_has("[RX] +SHREAD: 2048"));

    auto answered_ok = [&](const std::string& cmd) {
        const std::string ok = "[INFO] '" + cmd + "' " + ARROW + " OK (attempt 1)";
        const std::size_t before = count_lines(lines(), ok);  // the sequence's own, if any
        send_by_hand(cmd);
        return wait_until([&] { return count_lines(lines(), ok) == before + 1; }, 10s);
    };
    ASSERT_TRUE(answered_ok("AT+SHCONN"));
    ASSERT_TRUE(answered_ok("AT+SHREQ=\"/\",1"));
    ASSERT_TRUE(
        wait_until([&] { return count_lines(lines(), "[RX] " + result_line(200, s.body)) == 2; }, 10s));
    // The last window is sized to what is left: a longer one is refused.
    ASSERT_TRUE(answered_ok("AT+SHREAD=2048,952"));
    EXPECT_TRUE(log_has("[RX] +SHREAD: 952"));
    EXPECT_TRUE(answered_ok("AT+SHDISC"));
}

TEST_F(EndToEnd, ATypedReadKeepsItsTurnUntilItsDataHasCome)
{
    // The default body holds an "OK" line and "+" lines: the command typed right after the read
    // waits for the data, and its own answer ends its wait, not the body's "OK".
    sim::Scenario s = fast_module();
    s.shreq_result_with_ok = true;
    TALVERO_SET_UP(start(s, 0.1));
    answer_http_prompts("http://example.com", "internet");
    click(c().http_btn);
    ASSERT_TRUE(log_has("[INFO] HTTP sequence complete.", 60s));
    send_by_hand("AT+SHCONN");
    send_by_hand("AT+SHREQ=\"/\",1");
    ASSERT_TRUE(
        wait_until([&] { return count_lines(lines(), "[RX] " + result_line(200, s.body)) == 2; }, 10s));
    const std::string read = "AT+SHREAD=0," + std::to_string(s.body.size());
    const std::size_t data_before = count_lines(lines(), "[RX] +SHREAD: " + std::to_string(s.body.size()));
    send_by_hand(read);
    send_by_hand("AT+CSQ");
    ASSERT_TRUE(log_has("[INFO] 'AT+CSQ' " + ARROW + " OK (attempt 1)"));
    const auto l = lines();
    long data = -1;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l[i] == "[RX] +SHREAD: " + std::to_string(s.body.size()) && ++seen == data_before + 1)
            data = static_cast<long>(i);
    }
    const long csq = index_of(l, "[TX] AT+CSQ");
    ASSERT_GE(data, 0);
    EXPECT_GT(csq, data);  // after the data, not after the read's OK
    EXPECT_GT(index_of(l, "[RX] +CSQ: 15,99"), csq);
}

TEST_F(EndToEnd, UrlWithALineBreakIsRefusedBeforeAnythingIsSent)
{
    TALVERO_SET_UP(start(fast_module(), 0.1));
    std::vector<test::PromptSeen> seen;
    test::answer_prompts_in_turn({"http://x\rAT+CFUN=0", std::nullopt}, &seen);
    click(c().http_btn);
    ASSERT_TRUE(wait_until([&] { return seen.size() == 2; }, 10s));
    EXPECT_EQ(seen[1].title, "HTTP URL");
    EXPECT_EQ(seen[1].label,
              "The URL must not contain the control character U+000D.\n\nEnter full URL (http://...):");
    EXPECT_EQ(seen[1].offered, "http://x\rAT+CFUN=0");
    test::let_stragglers_arrive(300ms);
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(lines().size(), 1u);  // only the connect line
}

}  // namespace
