// The command exchange: real waits on a real response_buffer, with the command lines
// going out through the serial backend to a pseudo-terminal the test plays.

#include "link/at_exchange.h"
#include "procedures/http_result.h"
#include "tests/support/log_sink.h"
#include "tests/support/pty.h"
#include "tests/support/set_up.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace talvero;
using namespace std::chrono_literals;
using text::LogKind;
using Clock = std::chrono::steady_clock;

namespace {

// Plays the module on the master side: calls on_line for every command line received.
class Responder {
public:
    using Handler = std::function<void(int index, const std::string& line)>;
    Responder(test::Pty& pty, Handler on_line) : pty_(pty), on_line_(std::move(on_line))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Responder()
    {
        stop_ = true;
        thread_.join();
    }
    std::vector<std::pair<Clock::time_point, std::string>> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    void run()
    {
        std::string pending;
        int index = 0;
        while (!stop_) {
            pending += pty_.read(1, 20ms);
            std::size_t end;
            while ((end = pending.find("\r\n")) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                {
                    std::lock_guard lock(mutex_);
                    lines_.emplace_back(Clock::now(), line);
                }
                on_line_(index++, line);
            }
        }
    }
    test::Pty& pty_;
    Handler on_line_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, std::string>> lines_;
    std::thread thread_;
};

link::LinkTimings fast()
{
    link::LinkTimings t;
    t.attempt_timeout = 150ms;
    t.chunk_wait = 20ms;
    t.retry_pause = 20ms;
    t.recovery_wait = 100ms;
    return t;
}

class Exchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        TALVERO_SET_UP(test::require(pty));
        auto opened = serial::open_serial_port(pty.slave_path(), 115200);
        ASSERT_TRUE(opened.port) << opened.error;
        state.serial.set(opened.port);
    }
    void push(const std::string& chunk) { state.response_buffer.push(chunk); }

    test::Pty pty;
    link::LinkState state;
    test::RecordingSink sink;
};

// One reply case: chunks already waiting before the send, chunks the module sends per
// attempt (index = attempt - 1), and what the wait must conclude.
struct ReplyCase {
    const char* name;
    std::string cmd;
    std::vector<std::string> leftover;
    std::vector<std::vector<std::string>> per_attempt;
    bool result;
    std::vector<std::string> log;
    std::vector<std::string> still_queued;
    std::string wait_for = "OK";
};

class ReplyCases : public Exchange, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyCases, DecideTheOutcome)
{
    const ReplyCase& c = GetParam();
    for (const auto& chunk : c.leftover) push(chunk);
    Responder module(pty, [&](int index, const std::string&) {
        if (index < static_cast<int>(c.per_attempt.size())) {
            for (const auto& chunk : c.per_attempt[static_cast<std::size_t>(index)]) {
                push(chunk);
                std::this_thread::sleep_for(5ms);
            }
        }
    });
    link::AtExchange at(state, sink, fast());
    EXPECT_EQ(bool(at.send_at_wait_retry(c.cmd, c.wait_for, std::nullopt, 3)), c.result);
    test::let_stragglers_arrive(60ms);  // the module finishes its last answer
    EXPECT_EQ(sink.messages(), c.log);
    std::vector<std::string> queued;
    while (auto chunk = state.response_buffer.try_take()) queued.push_back(*chunk);
    EXPECT_EQ(queued, c.still_queued);
}

const char* ARROW = "\u2192";
std::string ok_line(const std::string& cmd, int attempt, const std::string& token = "OK")
{
    return "[INFO] '" + cmd + "' " + ARROW + " " + token + " (attempt " + std::to_string(attempt) + ")";
}
std::string error_line(const std::string& cmd, int attempt)
{
    return "[WARN] '" + cmd + "' " + ARROW + " ERROR (attempt " + std::to_string(attempt) + ")";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplyCases,
    ::testing::Values(
        ReplyCase{"split_O_K", "AT", {}, {{"\r\nO", "K\r\n"}}, true, {"[TX] AT", ok_line("AT", 1)}, {}},
        ReplyCase{"half_taken_by_a_timed_out_attempt",
                  "AT",
                  {},
                  {{"\r\nO"}, {"K\r\n", "\r\nOK\r\n"}},
                  true,
                  {"[TX] AT", "[WARN] No response for 'AT' (try 1/3)", "[TX] AT", ok_line("AT", 2)},
                  {}},
        ReplyCase{"cme_error",
                  "AT+CPIN?",
                  {},
                  {{"\r\n+CME ERROR: 10\r\n"}},
                  false,
                  {"[TX] AT+CPIN?", error_line("AT+CPIN?", 1)},
                  {}},
        ReplyCase{"error_and_ok_in_one_chunk",
                  "AT",
                  {},
                  {{"\r\nERROR\r\n\r\nOK\r\n"}},
                  true,
                  {"[TX] AT", ok_line("AT", 1)},
                  {}},
        ReplyCase{"leftover_error_before_this_ok",
                  "AT",
                  {"\r\nERROR\r\n"},
                  {{"\r\nOK\r\n"}},
                  false,
                  {"[TX] AT", error_line("AT", 1)},
                  {"\r\nOK\r\n"}},
        ReplyCase{"leftover_ok",
                  "AT+CSQ",
                  {"\r\nOK\r\n"},
                  {{"\r\n+CSQ: 15,99\r\n\r\nOK\r\n"}},
                  true,
                  {"[TX] AT+CSQ", ok_line("AT+CSQ", 1)},
                  {"\r\n+CSQ: 15,99\r\n\r\nOK\r\n"}},
        ReplyCase{"echo_containing_ok",
                  "AT+HOOK",
                  {},
                  {{"AT+HOOK\r", "\r\nERROR\r\n"}},
                  true,
                  {"[TX] AT+HOOK", ok_line("AT+HOOK", 1)},
                  {"\r\nERROR\r\n"}},
        ReplyCase{"echo_containing_error_first",
                  "AT+XERROR",
                  {},
                  {{"AT+XERROR\r", "\r\nOK\r\n"}},
                  false,
                  {"[TX] AT+XERROR", error_line("AT+XERROR", 1)},
                  {"\r\nOK\r\n"}},
        ReplyCase{"ok_inside_a_longer_word",
                  "AT",
                  {},
                  {{"\r\nBROKEN\r\n"}},
                  true,
                  {"[TX] AT", ok_line("AT", 1)},
                  {}},
        ReplyCase{"unsolicited_text_does_not_end_a_wait",
                  "AT",
                  {},
                  {{"\r\nSMS Ready\r\n"}, {"\r\n+CPIN: READY\r\n"}, {"\r\nOK\r\n"}},
                  true,
                  {"[TX] AT", "[WARN] No response for 'AT' (try 1/3)", "[TX] AT",
                   "[WARN] No response for 'AT' (try 2/3)", "[TX] AT", ok_line("AT", 3)},
                  {}},
        ReplyCase{"other_token_ends_the_wait_and_is_named",
                  "AT+SHREQ=\"http://x\",1",
                  {},
                  {{"\r\nOK\r\n", "\r\n+SHREQ: \"GET\",200,5\r\n"}},
                  true,
                  {"[TX] AT+SHREQ=\"http://x\",1", ok_line("AT+SHREQ=\"http://x\",1", 1, "+SHREQ:")},
                  {},
                  "+SHREQ:"},
        ReplyCase{"other_token_error",
                  "ATD123",
                  {},
                  {{"\r\nERROR\r\n"}},
                  false,
                  {"[TX] ATD123", error_line("ATD123", 1)},
                  {},
                  "CONNECT"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Exchange, ReplyIsTheTextOfTheAttemptThatDecided)
{
    // The first attempt takes only an unsolicited line; the second is refused.
    Responder module(pty, [&](int index, const std::string&) {
        push(index == 0 ? "\r\n+SHREQ: \"GET\",200,5\r\n" : "\r\nERROR\r\n");
    });
    link::AtExchange at(state, sink, fast());
    const link::CommandOutcome read = at.send_at_wait_retry("AT+SHREAD=0,2048", "OK", std::nullopt, 3);
    EXPECT_FALSE(read);
    EXPECT_EQ(read.outcome, link::Outcome::error);
    EXPECT_EQ(read.reply, "\r\nERROR\r\n");
}

// take_until, with the scanner the HTTP sequence waits with: the chunks to come (5 ms
// apart), whether the result line was found, and what is left queued for other waits.
struct TextWaitCase {
    const char* name;
    std::vector<std::string> chunks;
    bool found;
    std::vector<std::string> left;  // still queued afterwards
};

class TextWaitCases : public Exchange, public ::testing::WithParamInterface<TextWaitCase> {};

TEST_P(TextWaitCases, FindTheTokenOrRunOut)
{
    const TextWaitCase& c = GetParam();
    std::thread module([&] {
        for (const auto& chunk : c.chunks) {
            std::this_thread::sleep_for(5ms);
            push(chunk);
        }
    });
    link::AtExchange at(state, sink, fast());
    // A wait that finds its line is given all the time a busy machine may need; one that
    // runs out, a short one that it must use up.
    const auto limit = c.found ? 10s : 300ms;
    const auto start = Clock::now();
    procedures::HttpResultScanner scanner;
    const bool found =
        at.take_until(start + limit, [&](std::string_view chunk) { return scanner.feed(chunk).has_value(); });
    EXPECT_EQ(found, c.found);
    if (!c.found) {
        EXPECT_GE(Clock::now() - start, limit);  // the whole wait
    }
    module.join();
    std::vector<std::string> queued;
    while (auto chunk = state.response_buffer.try_take()) queued.push_back(*chunk);
    EXPECT_EQ(queued, c.left);
    EXPECT_TRUE(sink.messages().empty());  // sends and logs nothing
    EXPECT_EQ(pty.read(1, 20ms), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextWaitCases,
    ::testing::Values(
        TextWaitCase{"later_chunks_stay_queued",
                     {"\r\n+SHREQ: \"GET\",200,5\r\n", "\r\nOK\r\n"},
                     true,
                     {"\r\nOK\r\n"}},
        TextWaitCase{"in_a_later_chunk", {"\r\nDST: 0\r\n", "\r\n+SHREQ: \"GET\",404,0\r\n"}, true, {}},
        TextWaitCase{"split_over_three_chunks", {"\r\n+S", "HRE", "Q: \"GET\",200,5\r\n"}, true, {}},
        TextWaitCase{"other_text_only", {"\r\n+SHREAD: 5\r\n", "\r\nOK\r\n"}, false, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// The outcome as it is defined: after every chunk taken, the whole reply so far is searched,
// wait_for first, then "ERROR". Which chunk decides (chunks.size() when none does), and
// whether it decided for wait_for.
struct Decision {
    std::size_t chunk;
    bool holds_wait_for;
};
Decision whole_reply_rule(const std::vector<std::string>& chunks, const std::string& wait_for)
{
    std::string reply;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        reply += chunks[i];
        if (reply.find(wait_for) != std::string::npos) return {i, true};
        if (reply.find("ERROR") != std::string::npos) return {i, false};
    }
    return {chunks.size(), false};
}

// Every way to cut text into two or three non-empty chunks.
std::vector<std::vector<std::string>> cuts_of(const std::string& text)
{
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        out.push_back({text.substr(0, i), text.substr(i)});
        for (std::size_t j = i + 1; j < text.size(); ++j) {
            out.push_back({text.substr(0, i), text.substr(i, j - i), text.substr(j)});
        }
    }
    return out;
}

std::vector<std::string> take_all(link::LinkState& state)
{
    std::vector<std::string> out;
    while (auto chunk = state.response_buffer.try_take()) out.push_back(*chunk);
    return out;
}

TEST_F(Exchange, ChunkBoundariesAnywhereDecideAsTheWholeReplyWould)
{
    Responder module(pty, [](int, const std::string&) {});  // takes the command lines off the line
    struct Answer {
        std::string text;
        std::string wait_for;
    };
    const Answer answers[] = {
        {"\r\nOK\r\n", "OK"},
        {"\r\n+CME ERROR: 10\r\n", "OK"},
        {"\r\nERROR\r\n\r\nOK\r\n", "OK"},  // ERROR alone in an earlier chunk decides, else OK
        {"AT+XERROR\r\r\nOK\r\n", "OK"},
        {"\r\nOK\r\n\r\n+SHREQ: \"GET\",200,5\r\n", "+SHREQ:"},
    };
    std::size_t tried = 0;
    for (const Answer& a : answers) {
        for (const auto& chunks : cuts_of(a.text)) {
            // Queued before the send, so the boundaries are exactly these.
            for (const auto& chunk : chunks) push(chunk);
            const Decision d = whole_reply_rule(chunks, a.wait_for);
            ASSERT_LT(d.chunk, chunks.size());
            test::RecordingSink log;
            link::AtExchange at(state, log, fast());
            const bool result(at.send_at_wait_retry("AT", a.wait_for, std::nullopt, 1));
            const std::string where = ::testing::PrintToString(chunks);
            EXPECT_EQ(result, d.holds_wait_for) << where;
            EXPECT_EQ(log.messages(),
                      (std::vector<std::string>{"[TX] AT", d.holds_wait_for ? ok_line("AT", 1, a.wait_for)
                                                                            : error_line("AT", 1)}))
                << where;
            EXPECT_EQ(take_all(state),
                      std::vector<std::string>(chunks.begin() + static_cast<long>(d.chunk) + 1, chunks.end()))
                << where;
            ++tried;
        }
    }
    std::printf("%zu ways of cutting the answers tried\n", tried);
}

// Text received for nobody (a flood, unsolicited lines) and not yet taken, in chunks of the
// reader's largest size, with near misses of both tokens in it.
std::vector<std::string> backlog(std::size_t bytes)
{
    const std::string lines = "\r\n+CGEV: ME PDN ACT 1\r\n\r\n+CEREG: 5\r\nERRO\r\nO K\r\n"
                              "*PSUTTZ: 24/05/01,10:00:00\",\"+08\",0\r\nK\r\nERR\r\n";
    std::string text;
    while (text.size() < bytes) text += lines;
    text.resize(bytes);
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < text.size(); at += 1024) chunks.push_back(text.substr(at, 1024));
    return chunks;
}

TEST_F(Exchange, ABacklogOfUntakenTextCountsAsTheWholeReplyWould)
{
    Responder module(pty, [](int, const std::string&) {});
    const std::vector<std::string> untaken = backlog(2u << 20);
    struct Case {
        const char* name;
        std::string backlog_end;          // appended to the backlog's last chunk
        std::vector<std::string> answer;  // the chunks after it
        bool result;
        std::size_t left;  // answer chunks still queued afterwards
    };
    const Case cases[] = {
        {"OK across the backlog's end", "\r\nO", {"K\r\n"}, true, 0},
        {"ERROR across the backlog's end", "\r\nERR", {"OR\r\n"}, false, 0},
        {"ERROR and OK completed by one chunk", "\r\nERR", {"OR\r\n\r\nOK\r\n"}, true, 0},
        {"ERROR completed before the OK", "\r\nE", {"RROR\r\n", "\r\nOK\r\n"}, false, 1},
        {"the token only in the answer", "\r\n", {"\r\n+CSQ: 15,99\r\n\r\nOK\r\n"}, true, 0},
    };
    link::LinkTimings t = fast();
    // What is tested is the outcome, not how long it takes: taking 2 MB of backlog lasts
    // longer than a shortened try under ThreadSanitizer.
    t.attempt_timeout = 5000ms;
    t.recovery_wait = 5000ms;
    for (const Case& c : cases) {
        for (std::size_t i = 0; i + 1 < untaken.size(); ++i) push(untaken[i]);
        push(untaken.back() + c.backlog_end);
        for (const auto& chunk : c.answer) push(chunk);
        test::RecordingSink log;
        link::AtExchange at(state, log, t);
        EXPECT_EQ(bool(at.send_at_wait_retry("AT+CSQ")), c.result) << c.name;
        EXPECT_EQ(log.messages(),
                  (std::vector<std::string>{"[TX] AT+CSQ",
                                            c.result ? ok_line("AT+CSQ", 1) : error_line("AT+CSQ", 1)}))
            << c.name;
        EXPECT_EQ(take_all(state).size(), c.left) << c.name;
    }

    // The recovery's probe reads the same way: an OK split over the backlog's end, at every
    // position, restores the link at the first try.
    for (const auto& cut : cuts_of("\r\nOK\r\n")) {
        if (cut.size() != 2) continue;
        for (std::size_t i = 0; i + 1 < untaken.size(); ++i) push(untaken[i]);
        push(untaken.back() + cut[0]);
        push(cut[1]);
        test::RecordingSink log;
        link::AtExchange at(state, log, t);
        EXPECT_TRUE(at.restart_at_link()) << cut[0];
        EXPECT_EQ(log.messages(),
                  (std::vector<std::string>{"[INFO] Restarting AT communication...", "[TX] AT",
                                            "[INFO] AT link restored after 1 tries."}))
            << ::testing::PrintToString(cut);
        // An OK already whole before the cut leaves the last chunk queued.
        EXPECT_EQ(take_all(state).size(), cut[0].find("OK") == std::string::npos ? 0u : 1u);
    }
}

TEST_F(Exchange, SendAtWritesTheTrimmedLineAndLogsTheCommandAsPassed)
{
    link::AtExchange at(state, sink, fast());
    EXPECT_TRUE(at.send_at("  AT+CSQ  "));
    EXPECT_EQ(pty.read(8), "AT+CSQ\r\n");
    EXPECT_EQ(sink.messages(), std::vector<std::string>{"[TX]   AT+CSQ  "});
}

TEST_F(Exchange, SendOnAClosedOrMissingPortReturnsFalseWithoutALine)
{
    link::AtExchange at(state, sink, fast());
    state.serial.get()->close();
    EXPECT_FALSE(at.send_at("AT"));
    const link::CommandOutcome waited = at.send_at_wait_retry("AT");
    EXPECT_FALSE(waited);
    EXPECT_EQ(waited.outcome, link::Outcome::not_sent);
    state.serial.reset();
    EXPECT_FALSE(at.send_at("AT"));
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(Exchange, FailedWriteIsLoggedWithTheSystemText)
{
    link::AtExchange at(state, sink, fast());
    pty.hang_up();
    EXPECT_FALSE(at.send_at("AT"));
    const auto lines = sink.messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[ERROR] Failed to send: ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("[ERROR] Failed to send: ").size());
}

TEST_F(Exchange, TextThatCannotBeEncodedIsNotSent)
{
    link::AtExchange at(state, sink, fast());
    EXPECT_FALSE(at.send_at("AT\xED\xA0\x80"));  // an unpaired surrogate from the entry
    EXPECT_EQ(pty.read(1, 100ms), "");
    const auto lines = sink.messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[ERROR] Failed to send: ", 0), 0u);
}

TEST_F(Exchange, SilentModuleExhaustsRetriesThenFailsToRecover)
{
    Responder module(pty, [](int, const std::string&) {});
    const link::LinkTimings t = fast();
    link::AtExchange at(state, sink, t);
    const link::CommandOutcome waited = at.send_at_wait_retry("AT+CSQ");
    EXPECT_FALSE(waited);
    EXPECT_EQ(waited.outcome, link::Outcome::no_answer);

    const auto expected = test::silent_line_log("AT+CSQ");
    EXPECT_EQ(sink.messages(), expected);

    // The wire: 20 commands, then 10 probes, spaced by at least the configured wait and pause.
    test::let_stragglers_arrive(50ms);
    const auto wire = module.lines();
    ASSERT_EQ(wire.size(), 30u);
    for (std::size_t i = 1; i < wire.size(); ++i) {
        EXPECT_EQ(wire[i].second, i < 20 ? "AT+CSQ" : "AT");
        const auto gap = wire[i].first - wire[i - 1].first;
        const auto least = (i < 20 ? t.attempt_timeout : t.recovery_wait) + t.retry_pause;
        // Measured where the test's reader thread received each line, so scheduling can shift
        // a line either way; half the configured spacing still proves the wait and pause.
        EXPECT_GE(gap, least / 2) << "between line " << i - 1 << " and " << i;
    }
}

// The window closing during a wait ends it: no retries, no probes of the link, nothing
// more logged (the log is closed by then).
TEST_F(Exchange, AWaitTheWindowClosesDuringEndsWithoutRetriesOrProbes)
{
    Responder module(pty, [&](int, const std::string&) { state.shutting_down = true; });
    link::AtExchange at(state, sink, fast());
    // An attempt far longer than the test: only the closing can end it.
    const link::CommandOutcome waited = at.send_at_wait_retry("AT+CSQ", "OK", 60s);
    EXPECT_EQ(waited.outcome, link::Outcome::no_answer);
    EXPECT_EQ(sink.messages(), std::vector<std::string>{"[TX] AT+CSQ"});
    test::let_stragglers_arrive(50ms);
    EXPECT_EQ(module.lines().size(), 1u);
}

// ... and during the probing of a silent link, which it ends without calling the link lost.
TEST_F(Exchange, TheWindowClosingDuringTheProbesEndsThemQuietly)
{
    Responder module(pty, [&](int, const std::string& line) {
        if (line == "AT") state.shutting_down = true;
    });
    link::AtExchange at(state, sink, fast());
    EXPECT_EQ(at.send_at_wait_retry("AT+CSQ", "OK", std::nullopt, 1).outcome, link::Outcome::no_answer);
    const auto logged = sink.messages();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "[TX] AT");  // the first probe, and nothing after it
    test::let_stragglers_arrive(50ms);
    EXPECT_EQ(module.lines().size(), 2u);
}

TEST_F(Exchange, RecoverySucceedingAtTheThirdTry)
{
    Responder module(pty, [&](int index, const std::string& line) {
        if (index == 2 && line == "AT") push("\r\nOK\r\n");
    });
    link::AtExchange at(state, sink, fast());
    EXPECT_TRUE(at.restart_at_link());
    EXPECT_EQ(sink.messages(),
              (std::vector<std::string>{"[INFO] Restarting AT communication...", "[TX] AT", "[TX] AT",
                                        "[TX] AT", "[INFO] AT link restored after 3 tries."}));
}

TEST_F(Exchange, RecoveryIgnoresErrorAndWaitsEvenWithThePortClosed)
{
    link::LinkTimings t = fast();
    t.recovery_tries = 3;
    push("\r\nERROR\r\n");
    state.serial.get()->close();
    link::AtExchange at(state, sink, t);
    const auto start = Clock::now();
    EXPECT_FALSE(at.restart_at_link());
    EXPECT_GE(Clock::now() - start, 3 * (t.recovery_wait + t.retry_pause) - 5ms);
    EXPECT_EQ(sink.messages(),
              (std::vector<std::string>{"[INFO] Restarting AT communication...",
                                        "[ERROR] Failed to restore AT link. Check connection."}));
}

TEST_F(Exchange, DrainTakesEverythingWaitingInOrder)
{
    link::AtExchange at(state, sink, fast());
    EXPECT_EQ(at.drain_responses(), "");
    push("\r\n+CSQ: ");
    push("15,99\r\n");
    push("\r\nOK\r\n");
    EXPECT_EQ(at.drain_responses(), "\r\n+CSQ: 15,99\r\n\r\nOK\r\n");
    EXPECT_TRUE(state.response_buffer.empty());
}

TEST_F(Exchange, RealDefaultTimingsRetryAfterFiveSeconds)
{
    // The first line goes unanswered, the second is answered: one real 5 s attempt.
    Responder module(pty, [&](int index, const std::string&) {
        if (index == 1) push("\r\nOK\r\n");
    });
    link::AtExchange at(state, sink);  // the program's own timings
    EXPECT_TRUE(at.send_at_wait_retry("AT"));
    EXPECT_EQ(sink.messages(), (std::vector<std::string>{"[TX] AT", "[WARN] No response for 'AT' (try 1/20)",
                                                         "[TX] AT", ok_line("AT", 2)}));
    const auto wire = module.lines();
    ASSERT_EQ(wire.size(), 2u);
    const auto gap = wire[1].first - wire[0].first;
    EXPECT_GE(gap, 5000ms);  // the attempt's 5 s wait at least; the figure is printed
    std::printf("resend gap at the real defaults: %.3f s (5 s wait + 0.5 s pause, takes of 0.2 s)\n",
                std::chrono::duration<double>(gap).count());
}

TEST_F(Exchange, ConcurrentWorkersTakeEveryChunkExactlyOnce)
{
    // Each command line is answered by exactly one chunk; every wait must end with OK and
    // nothing may be left over or taken twice.
    std::atomic<int> answered{0};
    Responder module(pty, [&](int, const std::string& line) {
        ++answered;  // counted first: the last wait may return as soon as its chunk is in
        push("\r\nOK " + line + "\r\n");
    });
    link::LinkTimings t = fast();
    t.attempt_timeout = 5000ms;  // a wait may have to let the others' answers pass first
    link::AtExchange at(state, sink, t);
    constexpr int kWorkers = 3;
    constexpr int kCommands = 40;
    std::atomic<int> ok{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kCommands; ++i) {
                if (at.send_at_wait_retry("AT+W" + std::to_string(w) + "=" + std::to_string(i))) ++ok;
            }
        });
    }
    for (auto& th : workers) th.join();
    EXPECT_EQ(ok.load(), kWorkers * kCommands);
    EXPECT_EQ(answered.load(), kWorkers * kCommands);
    EXPECT_TRUE(state.response_buffer.empty());
}

}  // namespace
