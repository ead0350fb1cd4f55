// The command exchange: real waits hearing what the module sends, with the command lines
// going out through the serial backend to a pseudo-terminal the test plays. Most tests hand
// the answers to the waits themselves (as the reader does, in pieces they choose); the
// random schedules of several threads run the real reader on the line.

#include "link/at_exchange.h"
#include "link/reader.h"
#include "procedures/http_result.h"
#include "tests/support/log_sink.h"
#include "tests/support/pty.h"
#include "tests/support/set_up.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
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
    t.retry_pause = 20ms;
    t.recovery_wait = 100ms;
    return t;
}

class Exchange : public ::testing::Test {
public:
    void SetUp() override
    {
        TALVERO_SET_UP(test::require(pty));
        auto opened = serial::open_serial_port(pty.slave_path(), 115200);
        ASSERT_TRUE(opened.port) << opened.error;
        state.serial.set(opened.port);
    }
    // What the reader does with a piece it read: the log, then every wait that listens.
    void push(const std::string& chunk)
    {
        state.log.received(chunk);
        state.listeners.hear(chunk);
    }

    test::Pty pty;
    link::LinkState state;
    test::RecordingSink sink;
};

// One reply case: text heard before the send (an earlier command's late answer), the
// chunks the module sends per attempt (index = attempt - 1), and what the wait must conclude.
struct ReplyCase {
    const char* name;
    std::string cmd;
    std::vector<std::string> before;
    std::vector<std::vector<std::string>> per_attempt;
    bool result;
    std::vector<std::string> log;
    std::string wait_for = "OK";
};

class ReplyCases : public Exchange, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyCases, DecideTheOutcome)
{
    const ReplyCase& c = GetParam();
    for (const auto& chunk : c.before) push(chunk);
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
    EXPECT_EQ(state.listeners.count(), 0u);  // nothing left listening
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
        ReplyCase{"split_O_K", "AT", {}, {{"\r\nO", "K\r\n"}}, true, {"[TX] AT", ok_line("AT", 1)}},
        ReplyCase{"half_taken_by_a_timed_out_attempt",
                  "AT",
                  {},
                  {{"\r\nO"}, {"K\r\n", "\r\nOK\r\n"}},
                  true,
                  {"[TX] AT", "[WARN] No response for 'AT' (try 1/3)", "[TX] AT", ok_line("AT", 2)}},
        ReplyCase{"cme_error",
                  "AT+CPIN?",
                  {},
                  {{"\r\n+CME ERROR: 10\r\n"}},
                  false,
                  {"[TX] AT+CPIN?", error_line("AT+CPIN?", 1)}},
        ReplyCase{"error_and_ok_in_one_chunk",
                  "AT",
                  {},
                  {{"\r\nERROR\r\n\r\nOK\r\n"}},
                  true,
                  {"[TX] AT", ok_line("AT", 1)}},
        // Text from before the send is no part of the reply: a late ERROR of an earlier
        // command does not refuse this one, nor does a late OK answer it.
        ReplyCase{"late_error_before_this_send",
                  "AT",
                  {"\r\nERROR\r\n"},
                  {{"\r\nOK\r\n"}},
                  true,
                  {"[TX] AT", ok_line("AT", 1)}},
        // (The module is slow to answer the first attempt.)
        ReplyCase{"late_ok_before_this_send",
                  "AT+CSQ",
                  {"\r\nOK\r\n"},
                  {{}, {"\r\n+CSQ: 15,99\r\n\r\nOK\r\n"}},
                  true,
                  {"[TX] AT+CSQ", "[WARN] No response for 'AT+CSQ' (try 1/3)", "[TX] AT+CSQ",
                   ok_line("AT+CSQ", 2)}},
        ReplyCase{"echo_containing_ok",
                  "AT+HOOK",
                  {},
                  {{"AT+HOOK\r", "\r\nERROR\r\n"}},
                  true,
                  {"[TX] AT+HOOK", ok_line("AT+HOOK", 1)}},
        ReplyCase{"echo_containing_error_first",
                  "AT+XERROR",
                  {},
                  {{"AT+XERROR\r", "\r\nOK\r\n"}},
                  false,
                  {"[TX] AT+XERROR", error_line("AT+XERROR", 1)}},
        ReplyCase{
            "ok_inside_a_longer_word", "AT", {}, {{"\r\nBROKEN\r\n"}}, true, {"[TX] AT", ok_line("AT", 1)}},
        ReplyCase{"unsolicited_text_does_not_end_a_wait",
                  "AT",
                  {},
                  {{"\r\nSMS Ready\r\n"}, {"\r\n+CPIN: READY\r\n"}, {"\r\nOK\r\n"}},
                  true,
                  {"[TX] AT", "[WARN] No response for 'AT' (try 1/3)", "[TX] AT",
                   "[WARN] No response for 'AT' (try 2/3)", "[TX] AT", ok_line("AT", 3)}},
        ReplyCase{"other_token_ends_the_wait_and_is_named",
                  "AT+SHREQ=\"http://x\",1",
                  {},
                  {{"\r\nOK\r\n", "\r\n+SHREQ: \"GET\",200,5\r\n"}},
                  true,
                  {"[TX] AT+SHREQ=\"http://x\",1", ok_line("AT+SHREQ=\"http://x\",1", 1, "+SHREQ:")},
                  "+SHREQ:"},
        ReplyCase{"other_token_error",
                  "ATD123",
                  {},
                  {{"\r\nERROR\r\n"}},
                  false,
                  {"[TX] ATD123", error_line("ATD123", 1)},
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

// A wait that sends nothing, with the scanner the HTTP sequence waits for its result with:
// the chunks to come (5 ms apart), and whether the result line was found.
struct TextWaitCase {
    const char* name;
    std::vector<std::string> chunks;
    bool found;
};

class TextWaitCases : public Exchange, public ::testing::WithParamInterface<TextWaitCase> {};

TEST_P(TextWaitCases, FindTheTokenOrRunOut)
{
    const TextWaitCase& c = GetParam();
    link::AtExchange at(state, sink, fast());
    procedures::HttpResultScanner scanner;
    const auto listener = at.listen([&](std::string_view chunk) { return scanner.feed(chunk).has_value(); });
    std::thread module([&] {
        for (const auto& chunk : c.chunks) {
            std::this_thread::sleep_for(5ms);
            push(chunk);
        }
    });
    // A wait that finds its line is given all the time a busy machine may need; one that
    // runs out, a short one that it must use up.
    const auto limit = c.found ? 10s : 300ms;
    const auto start = Clock::now();
    EXPECT_EQ(at.wait(*listener, start + limit), c.found);
    if (!c.found) {
        EXPECT_GE(Clock::now() - start, limit);  // the whole wait
    }
    module.join();
    EXPECT_TRUE(sink.messages().empty());  // sends and logs nothing
    EXPECT_EQ(pty.read(1, 20ms), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextWaitCases,
    ::testing::Values(
        TextWaitCase{"first_chunk", {"\r\n+SHREQ: \"GET\",200,5\r\n", "\r\nOK\r\n"}, true},
        TextWaitCase{"in_a_later_chunk", {"\r\nDST: 0\r\n", "\r\n+SHREQ: \"GET\",404,0\r\n"}, true},
        TextWaitCase{"split_over_three_chunks", {"\r\n+S", "HRE", "Q: \"GET\",200,5\r\n"}, true},
        TextWaitCase{"other_text_only", {"\r\n+SHREAD: 5\r\n", "\r\nOK\r\n"}, false}),
    [](const auto& p) { return std::string(p.param.name); });

// The outcome as it is defined: after every chunk heard, the whole reply so far is searched,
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

TEST_F(Exchange, ChunkBoundariesAnywhereDecideAsTheWholeReplyWould)
{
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
    std::mutex chunks_mutex;
    std::vector<std::string> chunks;
    std::atomic<int> answered{0};
    // The answer's chunks, all at once, as soon as the command line is in.
    Responder module(pty, [&](int, const std::string&) {
        std::vector<std::string> now;
        {
            std::lock_guard lock(chunks_mutex);
            now = chunks;
        }
        for (const auto& chunk : now) push(chunk);
        ++answered;
    });
    std::size_t tried = 0;
    for (const Answer& a : answers) {
        for (const auto& cut : cuts_of(a.text)) {
            {
                std::lock_guard lock(chunks_mutex);
                chunks = cut;
            }
            const Decision d = whole_reply_rule(cut, a.wait_for);
            ASSERT_LT(d.chunk, cut.size());
            test::RecordingSink log;
            link::AtExchange at(state, log, fast());
            const link::CommandOutcome outcome = at.send_at_wait_retry("AT", a.wait_for, std::nullopt, 1);
            const std::string where = ::testing::PrintToString(cut);
            EXPECT_EQ(bool(outcome), d.holds_wait_for) << where;
            EXPECT_EQ(log.messages(),
                      (std::vector<std::string>{"[TX] AT", d.holds_wait_for ? ok_line("AT", 1, a.wait_for)
                                                                            : error_line("AT", 1)}))
                << where;
            // The reply is the text up to the chunk that decided.
            std::string reply;
            for (std::size_t i = 0; i <= d.chunk; ++i) reply += cut[i];
            EXPECT_EQ(outcome.reply, reply) << where;
            ++tried;
            // The answer of this round is all in before the next round's command goes out.
            ASSERT_TRUE(test::wait_until([&] { return answered.load() == static_cast<int>(tried); }, 10s));
        }
    }
    std::printf("%zu ways of cutting the answers tried\n", tried);
}

// Text that comes while a command waits but holds no answer (a flood, unsolicited lines), in
// chunks of the reader's largest size, with near misses of both tokens in it.
std::vector<std::string> flood(std::size_t bytes)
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

TEST_F(Exchange, AFloodBeforeTheAnswerCountsAsTheWholeReplyWould)
{
    const std::vector<std::string> noise = flood(2u << 20);
    struct Case {
        const char* name;
        std::string noise_end;            // appended to the flood's last chunk
        std::vector<std::string> answer;  // the chunks after it
        bool result;
    };
    const Case cases[] = {
        {"OK across the flood's end", "\r\nO", {"K\r\n"}, true},
        {"ERROR across the flood's end", "\r\nERR", {"OR\r\n"}, false},
        {"ERROR and OK completed by one chunk", "\r\nERR", {"OR\r\n\r\nOK\r\n"}, true},
        {"ERROR completed before the OK", "\r\nE", {"RROR\r\n", "\r\nOK\r\n"}, false},
        {"the token only in the answer", "\r\n", {"\r\n+CSQ: 15,99\r\n\r\nOK\r\n"}, true},
    };
    link::LinkTimings t = fast();
    // What is tested is the outcome, not how long it takes: hearing 2 MB lasts longer than a
    // shortened try under ThreadSanitizer.
    t.attempt_timeout = 5000ms;
    t.recovery_wait = 5000ms;
    const Case* current = nullptr;
    Responder module(pty, [&](int, const std::string&) {
        for (std::size_t i = 0; i + 1 < noise.size(); ++i) push(noise[i]);
        push(noise.back() + current->noise_end);
        for (const auto& chunk : current->answer) push(chunk);
    });
    for (const Case& c : cases) {
        current = &c;
        test::RecordingSink log;
        link::AtExchange at(state, log, t);
        EXPECT_EQ(bool(at.send_at_wait_retry("AT+CSQ")), c.result) << c.name;
        EXPECT_EQ(log.messages(),
                  (std::vector<std::string>{"[TX] AT+CSQ",
                                            c.result ? ok_line("AT+CSQ", 1) : error_line("AT+CSQ", 1)}))
            << c.name;
        test::let_stragglers_arrive(20ms);
        std::vector<text::LogEntry> drop;  // the log's lines are not what this is about
        state.log.take(drop, std::size_t(-1));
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
    EXPECT_EQ(waited.outcome, link::Outcome::link_lost);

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
    Responder module(pty, [&](int, const std::string&) {
        state.shutting_down = true;
        state.wake_waits();  // as the window does when it closes
    });
    link::AtExchange at(state, sink, fast());
    // An attempt far longer than the test: only the closing can end it.
    const link::CommandOutcome waited = at.send_at_wait_retry("AT+CSQ", "OK", 60s);
    EXPECT_EQ(waited.outcome, link::Outcome::stopped);
    EXPECT_EQ(sink.messages(), std::vector<std::string>{"[TX] AT+CSQ"});
    test::let_stragglers_arrive(50ms);
    EXPECT_EQ(module.lines().size(), 1u);
}

// ... and during the probing of a silent link, which it ends without calling the link lost.
TEST_F(Exchange, TheWindowClosingDuringTheProbesEndsThemQuietly)
{
    Responder module(pty, [&](int, const std::string& line) {
        if (line == "AT") {
            state.shutting_down = true;
            state.wake_waits();
        }
    });
    link::AtExchange at(state, sink, fast());
    EXPECT_EQ(at.send_at_wait_retry("AT+CSQ", "OK", std::nullopt, 1).outcome, link::Outcome::stopped);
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

TEST_F(Exchange, ACollectorKeepsWhatCameSinceItBeganUntilTaken)
{
    link::AtExchange at(state, sink, fast());
    push("\r\nbefore\r\n");
    link::AtExchange::Collector heard(at);
    EXPECT_EQ(heard.take(), "");
    push("\r\n+CSQ: ");
    push("15,99\r\n");
    push("\r\nOK\r\n");
    EXPECT_EQ(heard.take(), "\r\n+CSQ: 15,99\r\n\r\nOK\r\n");
    EXPECT_EQ(heard.take(), "");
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

TEST_F(Exchange, ConcurrentWorkersEachGetTheirOwnAnswer)
{
    // Each command line is answered by a chunk that names it: every wait must end with the
    // answer to its own command, and each command goes out once.
    std::atomic<int> answered{0};
    Responder module(pty, [&](int, const std::string& line) {
        ++answered;  // counted first: the last wait may return as soon as its chunk is in
        push("\r\n+ECHO: " + line + "\r\n\r\nOK\r\n");
    });
    link::LinkTimings t = fast();
    t.attempt_timeout = 5000ms;
    link::AtExchange at(state, sink, t);
    constexpr int kWorkers = 3;
    constexpr int kCommands = 40;
    std::atomic<int> own{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kCommands; ++i) {
                const std::string cmd = "AT+W" + std::to_string(w) + "=" + std::to_string(i);
                const link::CommandOutcome o = at.send_at_wait_retry(cmd);
                if (o && o.reply == "\r\n+ECHO: " + cmd + "\r\n\r\nOK\r\n") ++own;
            }
        });
    }
    for (auto& th : workers) th.join();
    EXPECT_EQ(own.load(), kWorkers * kCommands);
    EXPECT_EQ(answered.load(), kWorkers * kCommands);
}

// One waited command on the wire at a time: the turn, groups that hold it, waits that
// send nothing and hear what comes in others' turns, a stop, the connection's end.

// Answers every command line after `delay`, with an unsolicited line first when asked.
Responder::Handler answer_after(Exchange& fixture, std::chrono::milliseconds delay,
                                std::function<std::string(const std::string&)> before = nullptr)
{
    return [&fixture, delay, before](int, const std::string& line) {
        std::this_thread::sleep_for(delay);
        if (before) fixture.push(before(line));
        fixture.push("\r\n+ANSWER: " + line + "\r\n\r\nOK\r\n");
    };
}

TEST_F(Exchange, CommandsGoOutOneAtATimeInTheOrderAsked)
{
    Responder module(pty, answer_after(*this, 30ms));
    link::AtExchange at(state, sink, fast());
    std::vector<std::jthread> senders;  // joined on any return, once the group has let go
    {
        const auto turn = at.take_turn();  // a group: nothing goes out until it ends
        ASSERT_TRUE(turn);
        for (const char* cmd : {"AT+FIRST", "AT+SECOND", "AT+THIRD"}) {
            const std::size_t before = state.turns.waiting();
            senders.emplace_back([&at, cmd] { EXPECT_TRUE(at.send_at_wait_retry(cmd)); });
            ASSERT_TRUE(test::wait_until([&] { return state.turns.waiting() > before; }, 10s));
        }
        EXPECT_TRUE(at.send_at("AT+GROUP"));  // the group's own line goes out in its turn
        test::let_stragglers_arrive(50ms);
        ASSERT_EQ(module.lines().size(), 1u);
    }
    for (auto& t : senders) t.join();
    std::vector<std::string> wire;
    for (const auto& [when, line] : module.lines()) wire.push_back(line);
    EXPECT_EQ(wire, (std::vector<std::string>{"AT+GROUP", "AT+FIRST", "AT+SECOND", "AT+THIRD"}));
    // Each outcome line stands after its own command and before the next one goes out.
    const auto logged = sink.messages();
    std::vector<std::string> order;
    for (const auto& l : logged) {
        if (l.rfind("[TX] ", 0) == 0 || l.rfind("[INFO] '", 0) == 0) order.push_back(l);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"[TX] AT+GROUP", "[TX] AT+FIRST", ok_line("AT+FIRST", 1),
                                               "[TX] AT+SECOND", ok_line("AT+SECOND", 1), "[TX] AT+THIRD",
                                               ok_line("AT+THIRD", 1)}));
}

TEST_F(Exchange, PlacesReservedWhereCommandsAreAskedKeepTheirOrderWhateverTheThreads)
{
    // As the window does for typed commands: the place is taken at the click, the thread that
    // sends starts later, here the second one first.
    Responder module(pty, answer_after(*this, 5ms));
    link::AtExchange at(state, sink, fast());
    auto first = std::make_shared<link::Turns::Place>(state.turns.reserve());
    auto second = std::make_shared<link::Turns::Place>(state.turns.reserve());
    auto send_in = [&](std::shared_ptr<link::Turns::Place> place, const char* cmd) {
        return std::thread([&at, place, cmd] {
            const auto turn = at.take_turn(std::move(*place));
            ASSERT_TRUE(turn);
            EXPECT_TRUE(at.send_at_wait_retry(cmd));
        });
    };
    std::thread b = send_in(second, "AT+SECOND");
    test::let_stragglers_arrive(100ms);  // it waits behind the first place
    EXPECT_TRUE(module.lines().empty());
    std::thread a = send_in(first, "AT+FIRST");
    a.join();
    b.join();
    std::vector<std::string> wire;
    for (const auto& [when, line] : module.lines()) wire.push_back(line);
    EXPECT_EQ(wire, (std::vector<std::string>{"AT+FIRST", "AT+SECOND"}));
    // A place given up (its command never sent) lets the next one go.
    {
        auto unused = state.turns.reserve();
    }
    EXPECT_TRUE(at.send_at_wait_retry("AT+THIRD"));
}

TEST_F(Exchange, AWaitThatSendsNothingHearsWhatComesInAnotherCommandsTurn)
{
    // The request's result line arrives while a typed command waits for its answer: both
    // waits hear it, and the typed command's outcome is its own.
    Responder module(
        pty, answer_after(*this, 20ms, [](const std::string&) { return "\r\n+SHREQ: \"GET\",200,15\r\n"; }));
    link::AtExchange at(state, sink, fast());
    procedures::HttpResultScanner scanner;
    std::optional<procedures::HttpResult> result;
    const auto listener = at.listen([&](std::string_view piece) {
        result = scanner.feed(piece);
        return result.has_value();
    });
    const link::CommandOutcome typed = at.send_at_wait_retry("AT+CSQ");
    EXPECT_TRUE(typed);
    EXPECT_EQ(typed.reply, "\r\n+SHREQ: \"GET\",200,15\r\n\r\n+ANSWER: AT+CSQ\r\n\r\nOK\r\n");
    ASSERT_TRUE(at.wait(*listener, Clock::now() + 10s));
    EXPECT_EQ(listener->locked([&] { return result->length; }), 15u);
}

TEST_F(Exchange, AStopEndsWaitsThatSendNothingAtOnceAndLetsTheCommandOnTheWireBeDecided)
{
    Responder module(pty, answer_after(*this, 300ms));
    auto run = state.begin_run();
    link::AtExchange base(state, sink, fast());
    link::AtExchange at = base.for_run(run);
    std::thread stopper([&] {
        ASSERT_TRUE(test::wait_until([&] { return module.lines().size() == 1; }, 10s));
        state.request_stop(*run);
    });
    // Stopped while its answer is on the way: it is still waited for, and decided.
    const link::CommandOutcome slow = at.send_at_wait_retry("AT+SLOW", "OK", 5s);
    stopper.join();
    EXPECT_TRUE(slow);
    // From now on nothing more goes out, and nothing is waited for.
    EXPECT_EQ(at.send_at_wait_retry("AT+NEXT").outcome, link::Outcome::stopped);
    EXPECT_FALSE(at.take_turn());
    const auto start = Clock::now();
    EXPECT_FALSE(at.pause(10s));
    const auto listener = at.listen([](std::string_view) { return false; });
    EXPECT_FALSE(at.wait(*listener, Clock::now() + 10s));
    EXPECT_LT(Clock::now() - start, 5s);
    test::let_stragglers_arrive(50ms);
    EXPECT_EQ(module.lines().size(), 1u);
    EXPECT_EQ(sink.messages(), (std::vector<std::string>{"[TX] AT+SLOW", ok_line("AT+SLOW", 1)}));
    // An exchange of no run (a typed command) is not stopped by it.
    EXPECT_TRUE(base.send_at_wait_retry("AT+TYPED"));
}

TEST_F(Exchange, AStopWhileWaitingForTheTurnEndsTheWaitAtOnce)
{
    Responder module(pty, answer_after(*this, 10ms));
    auto run = state.begin_run();
    link::AtExchange at(state, sink, fast(), run);
    link::AtExchange typed(state, sink, fast());
    std::optional<link::CommandOutcome> outcome;
    {
        const auto turn = typed.take_turn();
        std::thread procedure([&] { outcome = at.send_at_wait_retry("AT+PROC"); });
        EXPECT_TRUE(test::wait_until([&] { return state.turns.waiting() == 1; }, 10s));
        state.request_stop(*run);
        procedure.join();
    }
    EXPECT_EQ(outcome->outcome, link::Outcome::stopped);
    test::let_stragglers_arrive(30ms);
    EXPECT_TRUE(module.lines().empty());
}

TEST_F(Exchange, TheConnectionsEndEndsEveryWaitOnItSilently)
{
    Responder module(pty, [](int, const std::string&) {});  // never answers
    link::AtExchange at(state, sink, fast());
    const auto result_wait = at.listen([](std::string_view) { return false; });
    std::thread ender([&] {
        ASSERT_TRUE(test::wait_until([&] { return module.lines().size() == 1; }, 10s));
        state.listeners.end_connection();
    });
    // Far longer than the test: only the end can cut it short.
    EXPECT_EQ(at.send_at_wait_retry("AT+CGATT=1", "OK", 60s).outcome, link::Outcome::stopped);
    ender.join();
    EXPECT_FALSE(at.wait(*result_wait, Clock::now() + 60s));
    EXPECT_TRUE(result_wait->ended());
    EXPECT_EQ(sink.messages(), std::vector<std::string>{"[TX] AT+CGATT=1"});
}

TEST_F(Exchange, ARunIsOverOnceTheConnectionItBeganOnEnds)
{
    // As a pulled cable does: the reader ends the waits before the UI asks the run to stop.
    // A group's pause ended so must read as the run's end, never as the pause's own.
    auto run = state.begin_run();
    link::AtExchange at(state, sink, fast(), run);
    EXPECT_FALSE(at.stopped());
    std::thread ender([&] {
        ASSERT_TRUE(test::wait_until([&] { return state.listeners.count() == 1; }, 10s));
        state.listeners.end_connection();
    });
    EXPECT_FALSE(at.settle(60s));
    ender.join();
    EXPECT_TRUE(at.stopped());
    EXPECT_FALSE(run->stop_requested());
    EXPECT_FALSE(at.take_turn());
    // A run on the next connection goes on; so do typed commands, which belong to no run.
    EXPECT_FALSE(link::AtExchange(state, sink, fast(), state.begin_run()).stopped());
    EXPECT_FALSE(link::AtExchange(state, sink, fast()).stopped());
}

TEST_F(Exchange, ALateOkOfACommandGivenUpOnIsNotTheNextCommandsAnswer)
{
    // The first command is answered only after its one attempt has run out.
    Responder module(pty, [&](int index, const std::string&) {
        if (index == 0) {
            std::this_thread::sleep_for(250ms);
            push("\r\nOK\r\n");  // late: nobody listens any more
        } else {
            std::this_thread::sleep_for(100ms);
            push("\r\n+CSQ: 15,99\r\n\r\nOK\r\n");
        }
    });
    link::LinkTimings t = fast();
    t.recovery_tries = 0;  // the give-up, without probes
    link::AtExchange at(state, sink, t);
    EXPECT_EQ(at.send_at_wait_retry("AT+SLOW", "OK", 150ms, 1).outcome, link::Outcome::link_lost);
    test::let_stragglers_arrive(200ms);  // the late OK has come by now
    const link::CommandOutcome next = at.send_at_wait_retry("AT+CSQ");
    EXPECT_TRUE(next);
    EXPECT_EQ(next.reply, "\r\n+CSQ: 15,99\r\n\r\nOK\r\n");
    // The late OK is in the log, before the next command.
    std::vector<text::LogEntry> rx;
    state.log.take(rx, 100);
    std::vector<std::string> lines;
    for (const auto& e : rx) lines.push_back(e.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"", "OK", "", "+CSQ: 15,99", "", "OK"}));
}

// Random schedules on the real reader: commands from several workers, answers of every kind
// written in random pieces after random delays, and unsolicited lines between any two lines
// the module writes. Each command's outcome is its own answer's, each goes out once, and a
// wait that listens throughout hears every unsolicited line, in order.
TEST_F(Exchange, RandomSchedulesGiveEachCommandItsOwnAnswerAndEveryListenerEachLine)
{
    std::thread reader([&] { link::reader_loop(state, state.serial.get(), 500ms, 500ms); });
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    std::mutex rng_mutex;
    auto pick = [&](int n) {
        std::lock_guard lock(rng_mutex);
        return std::uniform_int_distribution<int>(0, n - 1)(rng);
    };

    // What each command's answer is, by its line; and the unsolicited lines in the order sent.
    enum class Kind { ok, info_ok, error, cme };
    std::mutex mutex;
    std::map<std::string, Kind> answer_of;
    std::vector<std::string> urcs;
    int urc_count = 0;
    const char* const kUrcs[] = {"+CEREG: 5", "*PSUTTZ: 24/05/01,10:00:00\",\"+08\",0", "DST: 0",
                                 "+APP PDP: 0,ACTIVE", "+SHREQ: \"GET\",200,15"};
    auto maybe_urc = [&](std::string& out) {
        if (pick(3) != 0) return;
        const std::string u = std::string(kUrcs[pick(5)]) + " #" + std::to_string(urc_count++);
        urcs.push_back(u);
        out += "\r\n" + u + "\r\n";
    };
    Responder module(pty, [&](int, const std::string& line) {
        Kind kind{};
        std::string text;
        {
            std::lock_guard lock(mutex);
            kind = static_cast<Kind>(pick(4));
            answer_of[line] = kind;
            maybe_urc(text);
            if (kind == Kind::info_ok) {
                text += "\r\n+INFO: " + line + "\r\n";
                maybe_urc(text);
            }
            text += kind == Kind::error ? "\r\nERROR\r\n"
                    : kind == Kind::cme ? "\r\n+CME ERROR: 3\r\n"
                                        : "\r\nOK\r\n";
            maybe_urc(text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(8)));
        // In pieces at any byte, a few milliseconds apart.
        std::size_t at_byte = 0;
        while (at_byte < text.size()) {
            const std::size_t n = std::min<std::size_t>(text.size() - at_byte, 1 + pick(12));
            pty.write(text.substr(at_byte, n));
            at_byte += n;
            if (pick(3) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(pick(4)));
        }
    });

    std::string heard_throughout;
    link::Listeners::Listener throughout(state.listeners, [&](std::string_view piece) {
        heard_throughout.append(piece);
        return false;
    });
    link::LinkTimings t = fast();
    t.attempt_timeout = 5000ms;  // never silent: every command goes out once
    constexpr int kWorkers = 3;
    constexpr int kCommands = 25;
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            test::RecordingSink log;
            link::AtExchange at(state, log, t);
            for (int i = 0; i < kCommands; ++i) {
                const std::string cmd = "AT+P" + std::to_string(w) + "_" + std::to_string(i);
                const link::CommandOutcome o = at.send_at_wait_retry(cmd);
                Kind kind{};
                // Its answer is known once the module has read it (at once, unless a wrong
                // answer ended the wait before the command was even read).
                const bool known = test::wait_until(
                    [&] {
                        std::lock_guard lock(mutex);
                        const auto it = answer_of.find(cmd);
                        if (it != answer_of.end()) kind = it->second;
                        return it != answer_of.end();
                    },
                    5s);
                EXPECT_TRUE(known) << cmd;
                const link::Outcome expected =
                    kind == Kind::ok || kind == Kind::info_ok ? link::Outcome::awaited : link::Outcome::error;
                const bool own_info =
                    kind != Kind::info_ok || o.reply.find("+INFO: " + cmd + "\r\n") != std::string::npos;
                if (o.outcome != expected || !own_info) {
                    ++wrong;
                    ADD_FAILURE() << cmd << ": " << ::testing::PrintToString(o.reply);
                }
                if (pick(4) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(pick(5)));
            }
        });
    }
    for (auto& th : workers) th.join();
    test::let_stragglers_arrive(50ms);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(module.lines().size(), std::size_t(kWorkers * kCommands));  // each sent once
    std::string all;
    throughout.locked([&] { all = heard_throughout; });
    std::size_t from = 0;
    for (const auto& u : urcs) {
        const std::size_t at_pos = all.find("\r\n" + u + "\r\n", from);
        EXPECT_NE(at_pos, std::string::npos) << u;
        if (at_pos == std::string::npos) break;  // the reader is still to be joined
        from = at_pos + u.size();
    }
    state.read_thread_stop = true;
    state.serial.get()->close();
    reader.join();
}

}  // namespace
