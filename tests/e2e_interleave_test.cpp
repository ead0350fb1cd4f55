// Commands typed while a procedure runs, end to end through the real window against the
// simulated module at its own timings: each goes out between two of the procedure's commands
// and gets its own answer, the procedure keeps its own, and what the module says by itself
// reaches every wait that listens for it.

#include "app/talvero_app.h"
#include "tests/window_support/http_fixture.h"
#include "tests/window_support/module_window_fixture.h"
#include "tools/modem/modem_sim.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace talvero;
using namespace std::chrono_literals;
using test::answer_http_prompts;
using test::ARROW;
using test::contains_line;
using test::count_lines;
using test::index_of;
using test::wait_until;

namespace {

const std::string URL = "http://example.com";
const std::string DONE = "[INFO] HTTP sequence complete.";

// The log's lines in wire order: every outcome line of a waited command stands after that
// command's own TX line, with no other command's TX line between them, and its answer
// (lines that only that command is answered with) between the two.
void expect_each_outcome_after_its_own_command(const std::vector<std::string>& l,
                                               const std::map<std::string, std::string>& answer_of)
{
    const std::string info = "[INFO] '", warn = "[WARN] '";
    for (std::size_t i = 0; i < l.size(); ++i) {
        const bool outcome = (l[i].rfind(info, 0) == 0 || l[i].rfind(warn, 0) == 0) &&
                             l[i].find("' " + ARROW + " ") != std::string::npos;
        if (!outcome) continue;
        const std::string cmd = l[i].substr(info.size(), l[i].find("' " + ARROW) - info.size());
        long tx = -1;
        for (long k = static_cast<long>(i) - 1; k >= 0; --k) {
            if (l[static_cast<std::size_t>(k)].rfind("[TX] ", 0) == 0) {
                tx = k;
                break;
            }
        }
        ASSERT_GE(tx, 0) << l[i];
        EXPECT_EQ(l[static_cast<std::size_t>(tx)], "[TX] " + cmd)
            << "the command on the wire before " << l[i];
        if (const auto it = answer_of.find(cmd); it != answer_of.end()) {
            bool answered = false;
            for (std::size_t k = static_cast<std::size_t>(tx) + 1; k < i; ++k) answered |= l[k] == it->second;
            EXPECT_TRUE(answered) << cmd << "'s answer " << it->second << " is not between its TX and "
                                  << l[i];
        }
    }
}

// Commands sent by hand: when the log shows `after` (the first line beginning so), `wait`
// later, each of `commands` in turn.
struct Typed {
    std::string after;
    std::chrono::milliseconds wait;
    std::vector<std::string> commands;
};

struct Interleaving {
    const char* name;
    std::function<void(sim::Scenario&)> module;  // what the row changes of the default module
    std::vector<Typed> typed;
};

void PrintTo(const Interleaving& p, std::ostream* os)
{
    *os << p.name;
}

class Interleavings : public test::ModuleWindowTest, public ::testing::WithParamInterface<Interleaving> {
protected:
    long first_starting(const std::string& prefix)
    {
        const auto l = lines();
        for (std::size_t i = 0; i < l.size(); ++i) {
            if (l[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
        }
        return -1;
    }
};

// The answer to each command typed in the rows, which no step of the sequence is answered with.
const std::map<std::string, std::string> kTypedAnswers = {
    {"AT+CSQ", "[RX] +CSQ: 15,99"},
    {"AT+CGMR", "[RX] Revision:1951B03SIM7070"},
    {"ATI", "[RX] R1951.01"},
};

TEST_P(Interleavings, EachCommandGetsItsOwnAnswerAndTheSequenceReadsItsBody)
{
    const Interleaving& p = GetParam();
    sim::Scenario s;  // the module at its own timings, its app network down
    if (p.module) p.module(s);
    TALVERO_SET_UP(start(s, 1.0));
    log_timeout = 60s;
    answer_http_prompts(URL, "internet");
    click(c().http_btn);
    std::size_t typed = 0;
    for (const Typed& t : p.typed) {
        ASSERT_TRUE(wait_until([&] { return first_starting(t.after) >= 0; }, 60s)) << t.after;
        test::let_stragglers_arrive(t.wait);
        for (const std::string& cmd : t.commands) {
            send_by_hand(cmd);
            ++typed;
        }
    }
    ASSERT_TRUE(log_has(DONE, 90s));
    // The typed commands are decided too (one may still wait for its turn when the sequence ends).
    ASSERT_TRUE(wait_until(
        [&] {
            std::size_t decided = 0;
            for (const auto& l : lines()) {
                for (const auto& [cmd, answer] : kTypedAnswers) {
                    if (l == "[INFO] '" + cmd + "' " + ARROW + " OK (attempt 1)") ++decided;
                }
            }
            return decided == typed;
        },
        30s));
    test::let_stragglers_arrive(300ms);

    const auto l = lines();
    expect_each_outcome_after_its_own_command(l, kTypedAnswers);
    EXPECT_FALSE(contains_line(l, "[WARN] No HTTP result from the module within 20 s."));
    EXPECT_EQ(count_lines(l, "[WARN] HTTP sequence ended without the body."), 0u);
    for (const auto& line : l) {
        EXPECT_EQ(line.find("No response for"), std::string::npos) << line;
        EXPECT_EQ(line.find("(attempt 2)"), std::string::npos) << line;
    }
    // Each command went out once: the sequence's, with the sized read the default body
    // needs, and the typed ones.
    auto expected = test::http_table(URL, "internet", test::AppNetwork::down);
    expected.insert(expected.end() - 1, "AT+SHREAD=0," + std::to_string(sim::default_body().size()));
    std::vector<std::string> wire_without_typed;
    std::size_t typed_on_wire = 0;
    for (const auto& w : wire()) {
        if (kTypedAnswers.count(w)) {
            ++typed_on_wire;
        } else {
            wire_without_typed.push_back(w);
        }
    }
    EXPECT_EQ(wire_without_typed, expected);
    EXPECT_EQ(typed_on_wire, typed);
    // The body, read by its count: its first line is in the log.
    EXPECT_TRUE(contains_line(l, "[RX] +SHREAD: " + std::to_string(sim::default_body().size())));
}

const std::string REQUEST_OK = "[INFO] 'AT+SHREQ=\"" + URL + "\",1' " + ARROW + " OK (attempt 1)";

INSTANTIATE_TEST_SUITE_P(
    Table, Interleavings,
    ::testing::Values(
        // A command typed while a waited command of the sequence is on the wire waits for its
        // turn: after the attach (1.5 s) and after the connection (2 s).
        Interleaving{"during_the_attach", nullptr, {{"[TX] AT+CGATT=1", 300ms, {"AT+CSQ"}}}},
        Interleaving{"during_the_connection", nullptr, {{"[TX] AT+SHCONN", 300ms, {"AT+CSQ"}}}},
        // While the sequence waits, sending nothing, for the app network's report (1 s after
        // AT+CNACT=0,1's OK) and for the request's result line (3 s after its OK): the typed
        // commands go at once, twice early and late, or two in a row.
        Interleaving{"during_the_app_networks_report",
                     nullptr,
                     {{"[INFO] 'AT+CNACT=0,1' " + ARROW + " OK", 100ms, {"AT+CSQ"}}}},
        Interleaving{"twice_during_the_result_wait",
                     [](sim::Scenario& s) { s.delays["+SHREQ"] = 3000ms; },
                     {{REQUEST_OK, 300ms, {"AT+CSQ"}}, {REQUEST_OK, 2500ms, {"AT+CSQ"}}}},
        Interleaving{"two_in_a_row_during_the_result_wait",
                     [](sim::Scenario& s) { s.delays["+SHREQ"] = 3000ms; },
                     {{REQUEST_OK, 500ms, {"AT+CSQ", "ATI"}}}},
        // The result line comes while a typed command waits for its (slow) answer: both
        // waits hear it.
        Interleaving{"the_result_while_a_typed_command_waits",
                     [](sim::Scenario& s) {
                         s.delays["+SHREQ"] = 3000ms;
                         s.overrides.push_back({"AT+CGMR", 1500ms, false});
                     },
                     {{REQUEST_OK, 2000ms, {"AT+CGMR"}}}}),
    [](const auto& p) { return std::string(p.param.name); });

class TypedDuringTheSignalPoll : public test::ModuleWindowTest {};

// Between two cycles of the signal poll: the typed command goes out and gets its answer, and
// each cycle reads only what came after its own AT+CSQ.
TEST_F(TypedDuringTheSignalPoll, GetsItsOwnAnswerAndThePollCountsItsOwn)
{
    sim::Scenario s;
    s.no_signal_polls = 3;
    s.rssi = 17;
    TALVERO_SET_UP(start(s, 1.0));
    log_timeout = 60s;
    test::answer_next_prompt("internet", nullptr, nullptr, 60s);
    click(c().connect_gsm_btn);
    ASSERT_TRUE(log_has("[WARN] No signal yet (1)... waiting..."));
    send_by_hand("ATI");
    ASSERT_TRUE(log_has("[INFO] 'AT+CGDCONT=1,\"IP\",\"internet\"' " + ARROW + " OK (attempt 1)"));
    const auto l = lines();
    expect_each_outcome_after_its_own_command(l, kTypedAnswers);
    EXPECT_TRUE(contains_line(l, "[INFO] 'ATI' " + ARROW + " OK (attempt 1)"));
    EXPECT_EQ(count_lines(l, "[INFO] Signal RSSI: 99"), 3u);
    EXPECT_EQ(count_lines(l, "[INFO] Signal detected (RSSI=17)"), 1u);
    // The poll's cycles: the typed answer's line stands between the poll's reads, and no
    // cycle took it for a signal answer (RSSI other than 99 or 17 would show).
    for (const auto& line : l) {
        if (line.rfind("[INFO] Signal RSSI: ", 0) == 0) {
            EXPECT_TRUE(line == "[INFO] Signal RSSI: 99" || line == "[INFO] Signal RSSI: 17") << line;
        }
    }
}

class LateAnswer : public test::ModuleWindowTest {};

// A late answer of a command already decided (its attempt ran out, and the first answer
// decided the attempt sent again) comes while no wait listens: it is logged, and the next
// command waits for its own.
TEST_F(LateAnswer, IsLoggedAndTheNextCommandWaitsForItsOwn)
{
    sim::Scenario s;
    s.overrides.push_back({"AT+CGMR", 1300ms, false});  // each answered 1.3 s after it came
    TALVERO_SET_UP(start(s, 0.2));                      // 1 s per attempt
    send_by_hand("AT+CGMR");
    ASSERT_TRUE(log_has("[INFO] 'AT+CGMR' " + ARROW + " OK (attempt 2)"));
    // The second answer, for nobody.
    ASSERT_TRUE(wait_until([&] { return count_lines(lines(), "[RX] Revision:1951B03SIM7070") == 2; }, 10s));
    send_by_hand("ATI");
    ASSERT_TRUE(log_has("[INFO] 'ATI' " + ARROW + " OK (attempt 1)"));
    const auto l = lines();
    expect_each_outcome_after_its_own_command(l, kTypedAnswers);
    EXPECT_LT(index_of(l, "[TX] ATI"), index_of(l, "[RX] R1951.01"));
    EXPECT_EQ(wire(), (std::vector<std::string>{"AT+CGMR", "AT+CGMR", "ATI"}));
}

}  // namespace

class StoppedGroup : public test::ModuleWindowTest {};

// Stop while the activation's group waits for its command's answer, with a command typed
// behind it: the group keeps the line until its pause is over, so the typed command gets its
// own answer, not the activation's late OK; and nothing more of the group goes out.
TEST_F(StoppedGroup, LeavesItsAnswerToNoTypedCommand)
{
    sim::Scenario s;
    s.overrides.push_back({"AT+CGACT=1,1", 1500ms, false});  // within its 2 s pause
    TALVERO_SET_UP(start(s, 1.0));
    log_timeout = 60s;
    answer_http_prompts(URL, "internet");
    click(c().http_btn);
    ASSERT_TRUE(log_has("[TX] AT+CGACT=1,1"));
    click(c().stop_btn);
    send_by_hand("ATI");
    ASSERT_TRUE(log_has("[INFO] 'ATI' " + ARROW + " OK (attempt 1)"));
    ASSERT_TRUE(wait_until([&] { return !app->procedure(); }, 30s));
    const auto l = lines();
    expect_each_outcome_after_its_own_command(l, kTypedAnswers);
    EXPECT_TRUE(contains_line(l, "[INFO] Stopped."));
    const auto w = wire();
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(w.end() - 2, w.end()),
              (std::vector<std::string>{"AT+CGACT=1,1", "ATI"}));
}
