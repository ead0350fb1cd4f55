// The HTTP sequence end to end through the real window, against the simulated module as
// public captures of real SIM7070G/SIM7080G sessions show the firmware: the app network
// down at power-up, a slow connection, the read's data a moment after its OK, a read refused
// too soon after the result, a body length refused.

#include "app/talvero_app.h"
#include "tests/window_support/http_fixture.h"
#include "tests/window_support/module_window_fixture.h"
#include "tools/modem/modem_sim.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace talvero;
using namespace std::chrono_literals;
using test::answer_http_prompts;
using test::answered;
using test::AppNetwork;
using test::contains_line;
using test::count_lines;
using test::http_table;
using test::index_of;
using test::result_written;
using test::wait_until;

namespace {

const std::string URL = "http://example.com";
const std::string DONE = "[INFO] HTTP sequence complete.";
const std::string WITHOUT_BODY = "[WARN] HTTP sequence ended without the body.";
const std::string NO_APP_NETWORK = "[ERROR] Failed to activate the app network.";

// The default body is shorter than the first read: that read is refused, and one sized to
// the result follows it.
std::vector<std::string> with_sized_read(std::vector<std::string> table)
{
    table.insert(table.end() - 1, "AT+SHREAD=0," + std::to_string(sim::default_body().size()));
    return table;
}

class HttpAgainstRealFirmware : public test::ModuleWindowTest {
protected:
    // The module 20 times faster than its own timings, as the program's waits are shortened
    // by program_scale; what a test sets in the delay table is the module's own time. Its
    // app network is up unless the test is about bringing it up, so that each test shows its
    // own case.
    static sim::Scenario module(AppNetwork app = AppNetwork::up)
    {
        sim::Scenario s;
        s.time_scale = 0.05;
        s.app_network_up = app == AppNetwork::up;
        return s;
    }

    // Runs the sequence to its last line: "HTTP sequence complete." or, when no body was
    // read, "HTTP sequence ended without the body.".
    void run_sequence(std::chrono::milliseconds patience = 60s)
    {
        const auto ends = [&] {
            const auto l = lines();
            return count_lines(l, DONE) + count_lines(l, WITHOUT_BODY);
        };
        const std::size_t before = ends();
        answer_http_prompts(URL, "internet");
        click(c().http_btn);
        ASSERT_TRUE(wait_until([&] { return ends() == before + 1; }, patience));
    }

    // The time the module wrote its later line text (the first such), or the epoch.
    sim::Clock::time_point unsolicited_written(const std::string& text)
    {
        for (const auto& u : sim->record().unsolicited) {
            if (u.text == text) return u.written;
        }
        ADD_FAILURE() << "the module never sent " << text;
        return {};
    }

    // A command typed after the sequence gets its own answer, not one left over.
    void typed_command_gets_its_own_answer()
    {
        send_by_hand("AT+CSQ");
        ASSERT_TRUE(log_has(answered("AT+CSQ")));
        EXPECT_FALSE(contains_line(lines(), answered("AT+CSQ", "ERROR")));
        ASSERT_TRUE(log_has("[RX] +CSQ: 15,99"));
    }
};

// A module fresh from power-up has its app network down: the sequence activates it once,
// waits for the module's report, and only then goes on to the HTTP client. A second run
// finds it up and asks only.
TEST_F(HttpAgainstRealFirmware, AFreshModuleGetsItsAppNetworkOnceThenTheBody)
{
    TALVERO_SET_UP(start(module(AppNetwork::down), 0.1));
    TALVERO_SET_UP(run_sequence());
    EXPECT_EQ(wire(), with_sized_read(http_table(URL, "internet", AppNetwork::down)));
    ASSERT_TRUE(log_has("[RX] +APP PDP: 0,ACTIVE"));
    ASSERT_TRUE(log_has("[RX] +SHREAD: " + std::to_string(sim::default_body().size())));
    const auto l = lines();
    EXPECT_FALSE(contains_line(l, NO_APP_NETWORK));
    EXPECT_TRUE(contains_line(l, answered("AT+SHCONN")));
    // Nothing was sent between the activation's OK and the module's report.
    const auto rec = sim->record();
    const std::size_t first_disc = 11;
    ASSERT_EQ(rec.lines[first_disc].text, "AT+SHDISC");
    EXPECT_GT(rec.lines[first_disc].first_byte, unsolicited_written("+APP PDP: 0,ACTIVE"));

    const std::size_t sent = wire().size();
    TALVERO_SET_UP(run_sequence());
    const auto all = wire();
    const std::vector<std::string> second(all.begin() + static_cast<long>(sent), all.end());
    EXPECT_EQ(second, with_sized_read(http_table(URL, "internet", AppNetwork::up)));
    EXPECT_EQ(count_lines(wire(), "AT+CNACT=0,1"), 1u);
    EXPECT_TRUE(wait_until(
        [&] {
            return count_lines(lines(), "[RX] +SHREAD: " + std::to_string(sim::default_body().size())) == 2;
        },
        10s));
    typed_command_gets_its_own_answer();
}

// The activation refused by the network, or never reported: one ERROR line, and the
// sequence ends before the HTTP client.
struct NoAppNetwork {
    const char* name;
    bool refused;  // else the report never comes
};

void PrintTo(const NoAppNetwork& p, std::ostream* os)
{
    *os << p.name;
}

class HttpWithoutAppNetwork : public HttpAgainstRealFirmware,
                              public ::testing::WithParamInterface<NoAppNetwork> {};

TEST_P(HttpWithoutAppNetwork, EndsWithOneErrorLine)
{
    sim::Scenario s = module(AppNetwork::down);
    if (GetParam().refused)
        s.app_network_fails = true;
    else
        s.delays["+APP PDP"] = 3'600'000ms;
    TALVERO_SET_UP(start(s, 0.1));  // the report's wait: 6 s
    answer_http_prompts(URL, "internet");
    click(c().http_btn);
    ASSERT_TRUE(log_has(NO_APP_NETWORK, 60s));
    test::let_stragglers_arrive(300ms);
    auto expected = http_table(URL, "internet", AppNetwork::down);
    expected.resize(11);  // up to the activation
    EXPECT_EQ(wire(), expected);
    const auto l = lines();
    EXPECT_EQ(count_lines(l, NO_APP_NETWORK), 1u);
    EXPECT_FALSE(contains_line(l, DONE));
    // It is the sequence's last line: only what the module sent may follow it.
    for (std::size_t i = static_cast<std::size_t>(index_of(l, NO_APP_NETWORK)) + 1; i < l.size(); ++i) {
        EXPECT_EQ(l[i].rfind("[RX]", 0), 0u) << l[i];
    }
    if (GetParam().refused) {
        EXPECT_TRUE(log_has("[RX] +APP PDP: 0,DEACTIVE"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HttpWithoutAppNetwork,
                         ::testing::Values(NoAppNetwork{"refused", true},
                                           NoAppNetwork{"never_reported", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// A connection that takes 7 s (as on HTTPS) is not sent again after 5 s: the module would
// answer both, and every later command would take the answer meant for the one before.
TEST_F(HttpAgainstRealFirmware, ASlowConnectionIsSentOnce)
{
    sim::Scenario s = module();
    s.delays["AT+SHCONN"] = 7000ms;
    TALVERO_SET_UP(start(s, 0.05));  // the program's default attempt 250 ms, the connection's 1.5 s
    TALVERO_SET_UP(run_sequence());
    EXPECT_EQ(count_lines(wire(), "AT+SHCONN"), 1u);
    EXPECT_EQ(wire(), with_sized_read(http_table(URL, "internet", AppNetwork::up)));
    ASSERT_TRUE(log_has("[RX] +SHREAD: " + std::to_string(sim::default_body().size())));
    EXPECT_FALSE(contains_line(lines(), "[WARN] No response for 'AT+SHCONN' (try 1/20)"));
    typed_command_gets_its_own_answer();
}

// A refusal 25.4 s after the connection was asked for (a SIM7000E capture): one command, one
// failure line, and nothing left over for the next command.
TEST_F(HttpAgainstRealFirmware, AConnectionRefusedLateIsSentOnceAndLeavesNothingBehind)
{
    sim::Scenario s = module();
    s.shconn_fails = true;
    s.delays["AT+SHCONN fail"] = 25400ms;  // 1.27 s at this pace
    TALVERO_SET_UP(start(s, 0.07));        // the default attempt 350 ms, the connection's 2.1 s
    answer_http_prompts(URL, "internet");
    click(c().http_btn);
    ASSERT_TRUE(log_has("[ERROR] HTTP connection failed (SHCONN ERROR).", 60s));
    EXPECT_EQ(count_lines(wire(), "AT+SHCONN"), 1u);
    EXPECT_EQ(wire().back(), "AT+SHCONN");
    const auto l = lines();
    EXPECT_EQ(count_lines(l, answered("AT+SHCONN", "ERROR")), 1u);
    EXPECT_EQ(count_lines(l, "[ERROR] HTTP connection failed (SHCONN ERROR)."), 1u);
    typed_command_gets_its_own_answer();
}

// The read's data comes 0.3 s after its OK and begins with "OK" (the byte-exact capture's
// body): it is taken by its count, and the disconnect waits for an answer of its own.
TEST_F(HttpAgainstRealFirmware, TheReadsDataIsTakenBeforeTheDisconnectIsSent)
{
    sim::Scenario s = module();
    s.body = "OK no need...\n\n";       // 15 bytes
    s.delays["+SHREAD data"] = 6000ms;  // 0.3 s at this pace
    TALVERO_SET_UP(start(s, 0.1));
    TALVERO_SET_UP(run_sequence());
    auto expected = http_table(URL, "internet", AppNetwork::up);
    expected.insert(expected.end() - 1, "AT+SHREAD=0,15");
    ASSERT_EQ(wire(), expected);
    const auto rec = sim->record();
    const std::size_t disc = expected.size() - 1, sized_read = disc - 1;
    EXPECT_GE(rec.lines[disc].first_byte - result_written(rec, sized_read), 250ms);
    ASSERT_TRUE(log_has("[RX] OK no need..."));
    const auto l = lines();
    EXPECT_EQ(count_lines(l, answered("AT+SHDISC")), 1u);  // the first one is refused: not connected
    EXPECT_FALSE(contains_line(l, "[WARN] No +SHREAD: line came after the read's OK."));
    typed_command_gets_its_own_answer();
}

// Some firmware refuses a read sent less than about a second after the result: the sized
// read is tried again a second later, at most three times in all.
struct SettledRead {
    const char* name;
    std::chrono::milliseconds settle;
    std::size_t sized_reads;
    bool body_read;
};

void PrintTo(const SettledRead& p, std::ostream* os)
{
    *os << p.name;
}

class HttpSizedReadRefused : public HttpAgainstRealFirmware,
                             public ::testing::WithParamInterface<SettledRead> {};

TEST_P(HttpSizedReadRefused, IsTriedAgainASecondLater)
{
    const SettledRead& p = GetParam();
    sim::Scenario s = module();
    s.body = "hello\r\nOK\r\nbye!";
    s.read_settle = p.settle;
    TALVERO_SET_UP(start(s, 0.5));  // a second's pause is 0.5 s, longer than the 0.4 s settle
    TALVERO_SET_UP(run_sequence());
    auto expected = http_table(URL, "internet", AppNetwork::up);
    expected.insert(expected.end() - 1, p.sized_reads, "AT+SHREAD=0,15");
    ASSERT_EQ(wire(), expected);
    const auto rec = sim->record();
    const std::size_t first_sized = expected.size() - 1 - p.sized_reads;
    for (std::size_t i = first_sized + 1; i < first_sized + p.sized_reads; ++i) {
        EXPECT_GE(rec.lines[i].first_byte - result_written(rec, i - 1), 450ms) << i;
    }
    if (p.body_read) {
        ASSERT_TRUE(log_has("[RX] +SHREAD: 15"));
        EXPECT_TRUE(contains_line(lines(), DONE));
    } else {
        // The last line tells the truth: no body came.
        EXPECT_FALSE(contains_line(lines(), "[RX] +SHREAD: 15"));
        EXPECT_TRUE(contains_line(lines(), WITHOUT_BODY));
        EXPECT_FALSE(contains_line(lines(), DONE));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HttpSizedReadRefused,
                         ::testing::Values(SettledRead{"refused_once", 400ms, 2, true},
                                           SettledRead{"refused_every_time", 3'600'000ms, 3, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Firmware that takes a body length of 1024 at most: the sequence asks for 1024, and no read
// asks for more.
TEST_F(HttpAgainstRealFirmware, ABodyLengthOf1024AtMost)
{
    sim::Scenario s = module();
    s.max_bodylen = 1024;
    s.body = sim::sized_body(1500);
    TALVERO_SET_UP(start(s, 0.1));
    TALVERO_SET_UP(run_sequence());
    auto expected = http_table(URL, "internet", AppNetwork::up);
    const auto bodylen = std::find(expected.begin(), expected.end(), "AT+SHCONF=\"BODYLEN\",2048");
    expected.insert(bodylen + 1, "AT+SHCONF=\"BODYLEN\",1024");
    std::replace(expected.begin(), expected.end(), std::string("AT+SHREAD=0,2048"),
                 std::string("AT+SHREAD=0,1024"));
    expected.insert(expected.end() - 1, "AT+SHREAD=0,1024");  // sized to the result, at most 1024
    EXPECT_EQ(wire(), expected);
    ASSERT_TRUE(log_has("[RX] +SHREAD: 1024"));
    EXPECT_TRUE(contains_line(lines(), answered("AT+SHCONN")));
}

}  // namespace
