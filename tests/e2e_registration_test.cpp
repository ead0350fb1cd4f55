// Connect GSM's registration poll end to end through the real window, against the simulated
// module's registration: after the APN, AT+CEREG? and AT+CGREG? every 2 s until one of them
// says home or roaming, a denial, or two minutes without either.

#include "app/talvero_app.h"
#include "tests/window_support/http_fixture.h"
#include "tests/window_support/modal.h"
#include "tests/window_support/module_window_fixture.h"
#include "tools/modem/modem_sim.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace talvero;
using namespace std::chrono_literals;
using test::contains_line;
using test::count_lines;
using test::index_of;

namespace {

const std::string CGDCONT = "AT+CGDCONT=1,\"IP\",\"internet\"";
const std::string HOME = "[INFO] Registered on the network (home).";
const std::string ROAMING = "[INFO] Registered on the network (roaming).";
const std::string DENIED = "[ERROR] Registration denied by the network.";
const std::string GAVE_UP =
    "[WARN] No registration on the network after 120 s: the registration poll has ended.";
const std::string NOT_YET = "[WARN] Not registered yet... waiting...";
const std::string STOPPED = "[INFO] Stopped.";

// The bring-up's commands before the poll, then polls of AT+CEREG? and AT+CGREG?.
std::vector<std::string> bring_up_then_polls(std::size_t polls)
{
    std::vector<std::string> t = {"AT", "ATE0", "AT+CPIN?", "AT+CSQ", CGDCONT};
    for (std::size_t i = 0; i < polls; ++i) {
        t.push_back("AT+CEREG?");
        t.push_back("AT+CGREG?");
    }
    return t;
}

class RegistrationPoll : public test::ModuleWindowTest {
protected:
    static sim::Scenario module(const std::string& steps)
    {
        sim::Scenario s;
        s.time_scale = 0.05;
        if (!steps.empty()) s.registration = sim::parse_registration(steps);
        return s;
    }

    // Connect GSM with the APN given, until one of ends is logged and the procedure is over.
    void bring_up(const std::vector<std::string>& ends, std::chrono::milliseconds patience = 60s)
    {
        test::answer_next_prompt("internet", nullptr, nullptr, 30s);
        click(c().connect_gsm_btn);
        ASSERT_TRUE(test::wait_until(
            [&] {
                const auto l = lines();
                return std::any_of(ends.begin(), ends.end(),
                                   [&](const auto& e) { return contains_line(l, e); });
            },
            patience));
        ASSERT_TRUE(test::wait_until([&] { return !app->procedure(); }, 10s));
    }

    // The commands from the bring-up's first on (after what was typed before it).
    std::vector<std::string> wire_from(std::size_t first)
    {
        const auto w = wire();
        return {w.begin() + static_cast<long>(std::min(first, w.size())), w.end()};
    }

    // Each poll begins at least the pause after the one before ended (a tenth allowed for the
    // module's own stamping of what it reads).
    void expect_polls_apart(std::size_t first, const Timings& t)
    {
        const auto rec = sim->record();
        for (std::size_t i = first + 5 + 2; i + 1 < rec.lines.size(); i += 2) {
            ASSERT_EQ(rec.lines[i].text, "AT+CEREG?") << i;
            const auto gap = rec.lines[i].first_byte - rec.lines[i - 1].first_byte;
            EXPECT_GE(gap, t.registration_poll_pause - t.registration_poll_pause / 10) << i;
        }
    }

    // Nothing but the module's lines after the procedure's last line.
    void expect_last(const std::string& last)
    {
        const auto l = lines();
        const long at = index_of(l, last);
        ASSERT_GE(at, 0) << last;
        for (std::size_t i = static_cast<std::size_t>(at) + 1; i < l.size(); ++i)
            EXPECT_EQ(l[i].rfind("[RX]", 0), 0u) << l[i];
    }
};

// What the polls show, poll by poll, and how the poll ends.
struct Network {
    const char* name;
    std::string steps;  // sim::parse_registration's form; "" registered (home) at once
    std::size_t polls;  // 0: until the limit
    std::string last;
    double program_scale;
};

void PrintTo(const Network& p, std::ostream* os)
{
    *os << p.name;
}

class RegistrationTable : public RegistrationPoll, public ::testing::WithParamInterface<Network> {};

TEST_P(RegistrationTable, EndsAsTheNetworkSays)
{
    const Network& p = GetParam();
    TALVERO_SET_UP(start(module(p.steps), p.program_scale));
    TALVERO_SET_UP(bring_up({p.last}));
    test::let_stragglers_arrive(300ms);
    const auto w = wire();
    const std::size_t polls = p.polls > 0 ? p.polls : (w.size() - 5) / 2;
    EXPECT_EQ(w, bring_up_then_polls(polls));
    const auto l = lines();
    EXPECT_EQ(count_lines(l, p.last), 1u);
    // Every poll that found neither home nor roaming says so; the last says how it ended.
    EXPECT_EQ(count_lines(l, NOT_YET),
              p.last == HOME || p.last == ROAMING || p.last == DENIED ? polls - 1 : polls);
    EXPECT_LT(index_of(l, "[INFO] APN set to internet"), index_of(l, "[TX] AT+CEREG?"));
    expect_last(p.last);
    EXPECT_FALSE(contains_line(l, STOPPED));
    const Timings t = Timings{}.scaled(p.program_scale);
    expect_polls_apart(0, t);
    if (p.polls == 0) {
        // Polled for the whole limit: from the first poll to the last one's answer.
        const auto rec = sim->record();
        ASSERT_GE(rec.lines.size(), 7u);
        ASSERT_FALSE(rec.results.empty());
        EXPECT_GE(rec.lines.back().first_byte - rec.lines[5].first_byte,
                  t.registration_poll_limit - 2 * t.registration_poll_pause);
        EXPECT_GE(polls, 10u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RegistrationTable,
                         ::testing::Values(Network{"home_at_once", "", 1, HOME, 0.1},
                                           Network{"searching_then_home", "2x3,1", 4, HOME, 0.1},
                                           Network{"searching_then_roaming", "2x3,5", 4, ROAMING, 0.1},
                                           Network{"denied", "3", 1, DENIED, 0.1},
                                           Network{"searching_then_denied", "2x2,3", 3, DENIED, 0.1},
                                           Network{"unknown_then_roaming", "4x2,5", 3, ROAMING, 0.1},
                                           Network{"never", "0", 0, GAVE_UP, 0.05}),
                         [](const auto& p) { return std::string(p.param.name); });

// With AT+CEREG=2 and AT+CGREG=2 typed before, the answers carry the cell (+CEREG: 2,1,"1A2B",…)
// and the module tells the change itself, with the cell, before its answer.
TEST_F(RegistrationPoll, TheLocationFormsAreRead)
{
    TALVERO_SET_UP(start(module("2x2,1"), 0.1));
    for (const char* cmd : {"AT+CEREG=2", "AT+CGREG=2"}) {
        send_by_hand(cmd);
        ASSERT_TRUE(log_has("[INFO] '" + std::string(cmd) + "' " + test::ARROW + " OK (attempt 1)"));
    }
    TALVERO_SET_UP(bring_up({HOME, DENIED, GAVE_UP}));
    EXPECT_EQ(wire_from(2), bring_up_then_polls(3));
    ASSERT_TRUE(log_has("[RX] +CEREG: 2,1,\"1A2B\",\"01A2B3C4\",7"));
    ASSERT_TRUE(log_has("[RX] +CEREG: 1,\"1A2B\",\"01A2B3C4\",7"));
    ASSERT_TRUE(log_has("[RX] +CGREG: 2,2"));
    const auto l = lines();
    EXPECT_EQ(count_lines(l, HOME), 1u);
    EXPECT_EQ(count_lines(l, NOT_YET), 2u);
    expect_last(HOME);
}

// A line the module sends by itself counts too: the answers say not registered (0,0), and a
// "+CEREG: 5" arriving between two polls ends the poll as roaming.
TEST_F(RegistrationPoll, AnUnsolicitedLineCounts)
{
    TALVERO_SET_UP(start(module("0"), 0.1));
    test::answer_next_prompt("internet", nullptr, nullptr, 30s);
    click(c().connect_gsm_btn);
    ASSERT_TRUE(log_has(NOT_YET, 30s));
    sim->send_raw("\r\n+CEREG: 5\r\n");
    ASSERT_TRUE(log_has(ROAMING, 30s));
    ASSERT_TRUE(test::wait_until([&] { return !app->procedure(); }, 10s));
    test::let_stragglers_arrive(300ms);
    const auto w = wire();
    ASSERT_GE(w.size(), 7u);
    EXPECT_EQ(w, bring_up_then_polls((w.size() - 5) / 2));
    const auto l = lines();
    for (const auto& line : l) {
        if (line.rfind("[RX] +CEREG: ", 0) == 0 && line != "[RX] +CEREG: 5") {
            EXPECT_EQ(line, "[RX] +CEREG: 0,0");
        }
    }
    EXPECT_EQ(count_lines(l, ROAMING), 1u);
    // Each poll that found nothing said so; the line may have come in the last one's commands.
    const std::size_t polls = (w.size() - 5) / 2;
    EXPECT_LE(count_lines(l, NOT_YET), polls);
    EXPECT_GE(count_lines(l, NOT_YET) + 1, polls);
    expect_last(ROAMING);
}

// Stop during the poll ends it at once: "Stopped.", and nothing more is sent.
TEST_F(RegistrationPoll, StopEndsThePoll)
{
    TALVERO_SET_UP(start(module("2"), 0.1));
    test::answer_next_prompt("internet", nullptr, nullptr, 30s);
    click(c().connect_gsm_btn);
    ASSERT_TRUE(log_has(NOT_YET, 30s));
    ASSERT_TRUE(c().stop_btn->isEnabled());
    click(c().stop_btn);
    ASSERT_TRUE(log_has(STOPPED, 10s));
    ASSERT_TRUE(test::wait_until([&] { return !app->procedure(); }, 10s));
    const std::size_t sent = wire().size();
    test::let_stragglers_arrive(500ms);
    EXPECT_EQ(wire().size(), sent);
    const auto w = wire();
    ASSERT_GE(w.size(), 7u);
    // Whole polls, or a poll cut after its first command.
    auto expected = bring_up_then_polls((w.size() - 5 + 1) / 2);
    if ((w.size() - 5) % 2 == 1) expected.pop_back();
    EXPECT_EQ(w, expected);
    const auto l = lines();
    EXPECT_EQ(count_lines(l, STOPPED), 1u);
    EXPECT_FALSE(contains_line(l, HOME) || contains_line(l, ROAMING) || contains_line(l, DENIED) ||
                 contains_line(l, GAVE_UP));
    expect_last(STOPPED);
}

}  // namespace
