// The link's pure text pieces: framing command lines, judging a reply, and the wait that
// fits each command.

#include "link/at_exchange.h"
#include "link/reply_match.h"

#include <gtest/gtest.h>

using namespace talvero;

namespace {

TEST(Framing, TrimsUnicodeSpaceAtBothEndsOnly)
{
    EXPECT_EQ(link::frame_command("  AT+CSQ  "), "AT+CSQ\r\n");
    EXPECT_EQ(link::frame_command("\t\r\n\v\f\x1c\x1d\x1e\x1f"
                                  "AT\xC2\xA0\xE3\x80\x80\xE2\x80\x8A"),
              "AT\r\n");
    EXPECT_EQ(link::frame_command("AT+CGDCONT=1, \"IP\""), "AT+CGDCONT=1, \"IP\"\r\n");
    EXPECT_EQ(link::frame_command("   "), "\r\n");
    // Not white space: ZERO WIDTH SPACE and the replacement character stay.
    EXPECT_EQ(link::frame_command("\xE2\x80\x8B"
                                  "AT"),
              "\xE2\x80\x8B"
              "AT\r\n");
}

// How a wait judges an attempt's reply text: case-sensitive substrings anywhere, the awaited
// text before ERROR. judged: the length already judged pending, which only the new part and
// a token's length before it can change.
struct MatchCase {
    const char* name;
    std::string text;
    std::string awaited;
    std::size_t judged;
    link::ReplyMatch match;
};

class ReplyMatcher : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ReplyMatcher, JudgesTheJoinedText)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(link::match_reply(c.text, c.awaited, c.judged), c.match);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplyMatcher,
    ::testing::Values(
        MatchCase{"ok", "\r\nOK\r\n", "OK", 0, link::ReplyMatch::awaited},
        MatchCase{"error", "\r\nERROR\r\n", "OK", 0, link::ReplyMatch::error},
        MatchCase{"cme_error", "\r\n+CME ERROR: 10\r\n", "OK", 0, link::ReplyMatch::error},
        MatchCase{"both_ok_wins", "\r\nERROR\r\n\r\nOK\r\n", "OK", 0, link::ReplyMatch::awaited},
        MatchCase{"nothing_yet", "\r\n+CSQ: 15,99\r\n", "OK", 0, link::ReplyMatch::pending},
        MatchCase{"echo_only", "AT+CSQ\r", "OK", 0, link::ReplyMatch::pending},
        MatchCase{"inside_a_word", "\r\nBROKEN\r\n", "OK", 0, link::ReplyMatch::awaited},
        MatchCase{"case_matters", "\r\nok\r\nerror\r\n", "OK", 0, link::ReplyMatch::pending},
        MatchCase{"empty", "", "OK", 0, link::ReplyMatch::pending},
        MatchCase{"completed_across_the_judged_end",
                  "\r\nO"
                  "K\r\n",
                  "OK", 3, link::ReplyMatch::awaited},
        MatchCase{"error_across_the_judged_end",
                  "\r\nERR"
                  "OR\r\n",
                  "OK", 5, link::ReplyMatch::error},
        MatchCase{"other_token", "\r\nOK\r\n\r\n+SHREQ: \"GET\",200,5\r\n", "+SHREQ:", 0,
                  link::ReplyMatch::awaited},
        MatchCase{"other_token_not_yet_ok_ignored", "\r\nOK\r\n", "+SHREQ:", 0, link::ReplyMatch::pending},
        MatchCase{"judged_past_the_end", "\r\nOK\r\n", "OK", 99, link::ReplyMatch::pending}),
    [](const auto& p) { return std::string(p.param.name); });

// The commands the module works on for longer than 5 s wait their own maximum before they
// are sent again, typed in any case.
TEST(CommandWaits, FitTheCommand)
{
    using namespace std::chrono_literals;
    const link::LinkTimings t;
    EXPECT_EQ(t.attempt_timeout_for("AT+CGATT=1"), 75s);
    EXPECT_EQ(t.attempt_timeout_for("  at+shconn\r\n"), 30s);
    EXPECT_EQ(t.attempt_timeout_for("AT+SHCONN?"), 5s);
    EXPECT_EQ(t.attempt_timeout_for("AT+CGATT=0"), 5s);
    EXPECT_EQ(t.attempt_timeout_for("AT+CSQ"), 5s);
    EXPECT_EQ(t.scaled(0.1).attempt_timeout_for("AT+SHCONN"), 3s);
}

}  // namespace
