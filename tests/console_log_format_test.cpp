// The log's lines (talvero_log, no Qt): splitting received text into lines, the line format
// and its time stamp, and a line that stays one line of the view whatever it holds.

#include "console/log_format.h"
#include "console/log_pacing.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

using namespace talvero;

namespace {

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

class SplitLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLines, FollowsTheBreakRules)
{
    const auto& c = GetParam();
    const auto got = console::split_lines(c.text);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitLines,
                         ::testing::Values(SplitCase{"answer", "\r\nOK\r\n", {"", "OK"}},
                                           SplitCase{"echo_and_answer", "AT\r\r\nOK\r\n", {"AT", "", "OK"}},
                                           SplitCase{"lone_crlf", "\r\n", {""}},
                                           SplitCase{"two_crlf", "\r\n\r\n", {"", ""}},
                                           SplitCase{"empty", "", {}},
                                           SplitCase{"no_break", "+CSQ: 1", {"+CSQ: 1"}},
                                           SplitCase{"lf_cr_is_two_breaks", "a\n\rb", {"a", "", "b"}},
                                           SplitCase{"cr_at_end", "a\r", {"a"}},
                                           SplitCase{"vt_ff_fs_gs_rs",
                                                     "a\vb\fc\x1c"
                                                     "d\x1d"
                                                     "e\x1e"
                                                     "f",
                                                     {"a", "b", "c", "d", "e", "f"}},
                                           SplitCase{"us_is_not_a_break",
                                                     "a\x1f"
                                                     "b",
                                                     {"a\x1f"
                                                      "b"}},
                                           SplitCase{"nel_ls_ps",
                                                     "a\xC2\x85"
                                                     "b\xE2\x80\xA8"
                                                     "c\xE2\x80\xA9",
                                                     {"a", "b", "c"}},
                                           SplitCase{"other_e2_80_is_text",
                                                     "a\xE2\x80\xA6"
                                                     "b",
                                                     {"a\xE2\x80\xA6"
                                                      "b"}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LogFormat, LineFormat)
{
    EXPECT_EQ(console::format_line("2026-12-15 09:05:03", text::LogKind::Tx, "AT+CSQ"),
              "[2026-12-15 09:05:03] [TX] AT+CSQ");
    EXPECT_EQ(console::format_line("2026-12-15 09:05:03", text::LogKind::Info, ""),
              "[2026-12-15 09:05:03] [INFO] ");
    EXPECT_TRUE(
        std::regex_match(console::timestamp(), std::regex(R"(\d{4}-\d{2}-\d{2} [0-2]\d:[0-5]\d:[0-6]\d)")));
}

// A broken-down local time, as the log's clock gives it.
std::tm local_time(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(LogFormat, EveryFieldOfTheTimestampIsZeroPaddedToItsWidth)
{
    // Each field in turn with one digit: the wall clock shows a one-digit field only at
    // some times of the day, so these cannot be left to when the tests happen to run.
    struct Case {
        std::tm time;
        const char* shown;
    };
    const Case cases[] = {
        {local_time(2026, 11, 25, 14, 35, 27), "2026-11-25 14:35:27"},  // no field with one digit
        {local_time(2026, 3, 25, 14, 35, 27), "2026-03-25 14:35:27"},   // month
        {local_time(2026, 11, 5, 14, 35, 27), "2026-11-05 14:35:27"},   // day
        {local_time(2026, 11, 25, 4, 35, 27), "2026-11-25 04:35:27"},   // hour
        {local_time(2026, 11, 25, 14, 7, 27), "2026-11-25 14:07:27"},   // minute
        {local_time(2026, 11, 25, 14, 35, 9), "2026-11-25 14:35:09"},   // second
        {local_time(2026, 1, 2, 3, 4, 5), "2026-01-02 03:04:05"},       // every field
        {local_time(2027, 1, 1, 0, 0, 0), "2027-01-01 00:00:00"},       // midnight: hour 00, not 24
        {local_time(2026, 12, 31, 23, 59, 59), "2026-12-31 23:59:59"},
        {local_time(999, 7, 8, 9, 10, 11), "0999-07-08 09:10:11"},  // the year in four digits too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console::format_timestamp(c.time), c.shown);
    }
}

TEST(LogFormat, EveryEntryStaysOneLineOfTheView)
{
    using text::LogKind;
    struct Case {
        LogKind kind;
        std::string msg;
        std::string shown;
    };
    const Case cases[] = {
        // A pasted two-line command, as the wire got it.
        {LogKind::Tx, "AT\r\nAT+CFUN=0", R"(AT\r\nAT+CFUN=0)"},
        {LogKind::Info, "APN set to inter\xE2\x80\xA8net", R"(APN set to inter\u2028net)"},
        {LogKind::Warn,
         "a\tb\vc\fd\x1c"
         "e\x1f"
         "f\x7fg",
         R"(a\tb\x0Bc\x0Cd\x1Ce\x1Ff\x7Fg)"},
        {LogKind::Error, std::string("nul\0", 4) + "\x1b[31m", R"(nul\x00\x1B[31m)"},
        {LogKind::Info, "nel\xC2\x85 c1\xC2\x9F ps\xE2\x80\xA9", R"(nel\u0085 c1\u009F ps\u2029)"},
        {LogKind::Info, "frame\xEF\xB7\x90\xEF\xB7\x91", R"(frame\uFDD0\uFDD1)"},
        // Text that is no control stays as it is, a backslash and U+00A0 included...
        {LogKind::Tx, "C:\\data\\x4 \\u12 \\q \\", "C:\\data\\x4 \\u12 \\q \\"},
        // ... but backslashes before what would read as an escape show doubled: a typed \n, \x07,
        // \u2028, and a backslash before a real control character.
        {LogKind::Tx, "AT+SHCONF=\"URL\",\"http://h/\\n\"", R"(AT+SHCONF="URL","http://h/\\n")"},
        {LogKind::Tx, "AT\\x07 \\x1b \\u2028 \\uFDD0", R"(AT\\x07 \\x1b \\u2028 \\uFDD0)"},
        {LogKind::Info, "two \\\\n, then \\\x07", R"(two \\\\n, then \\\x07)"},
        {LogKind::Info, "'AT' \xE2\x86\x92 OK \xC2\xA0\xC3\xA9\xE2\x80\xA6",
         "'AT' \xE2\x86\x92 OK \xC2\xA0\xC3\xA9\xE2\x80\xA6"},
        {LogKind::Info, "cut \xE2\x80", "cut \xE2\x80"},  // ill-formed: left to the view
        // RX lines keep what the module sent; only what the view would break at is escaped.
        {LogKind::Rx, "body\twith\x1b tab", "body\twith\x1b tab"},
        {LogKind::Rx,
         "junk\xEF\xB7\x90"
         "end",
         R"(junk\uFDD0end)"},
        // In RX lines only \uFDD0 and \uFDD1 are escapes: JSON's \n stays, a typed \uFDD0 doubles.
        {LogKind::Rx, "{\"a\": \"x\\ny\\u0041\"} \\uFDD0", R"({"a": "x\ny\u0041"} \\uFDD0)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console::format_line("2026-12-15 09:05:03", c.kind, c.msg),
                  "[2026-12-15 09:05:03] [" + std::string(text::kind_name(c.kind)) + "] " + c.shown)
            << c.shown;
    }
}

TEST(LogFormat, AnRxLineGivesBackItsMessage)
{
    using text::LogKind;
    for (const char* msg : {"+CSQ: 21,99", "", " +CEREG: 0,2", "[RX] x"}) {
        const std::string line = console::format_line(console::timestamp(), LogKind::Rx, msg);
        EXPECT_EQ(console::rx_message(line), std::optional<std::string_view>(msg)) << line;
    }
    for (LogKind kind : {LogKind::Info, LogKind::Tx, LogKind::Warn, LogKind::Error}) {
        EXPECT_FALSE(console::rx_message(console::format_line("2026-12-15 09:05:03", kind, "+CSQ: 21,99")));
    }
    for (const char* line :
         {"", "[2026-12-15 09:05:03] [RX]", "[2026-12-15 09:05:03] [RX]+CSQ: 1,2",
          "[2026-12-15 9:05:03] [RX] +CSQ: 1,2", "2026-12-15 09:05:03 [RX] +CSQ: 1,2",
          " [2026-12-15 09:05:03] [RX] +CSQ: 1,2", "[2026-12-15 09:05:0x] [RX] +CSQ: 1,2", "+CSQ: 21,99"}) {
        EXPECT_FALSE(console::rx_message(line)) << line;
    }
}

}  // namespace

// When the view shows what came: at once after a quiet spell, a few showings in a row, then
// one a period while lines keep coming.
TEST(ShowPacer, ShowsAtOnceAfterQuietAndThenOnceAPeriod)
{
    using namespace std::chrono_literals;
    using ms = std::chrono::milliseconds;
    console::ShowPacer pacer(5ms, 250ms, 3);
    auto t = console::ShowPacer::Clock::time_point{} + 1h;
    // A burst: each as soon as allowed.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pacer.delay(t), 5ms) << i;
        t += 5ms;
        pacer.shown(t);
    }
    // Lines keep coming: the next showing waits for the burst to refill by one.
    const ms wait = pacer.delay(t);
    EXPECT_GE(wait, 230ms);
    EXPECT_LE(wait, 251ms);
    // Steady: one showing a period.
    for (int i = 0; i < 5; ++i) {
        t += pacer.delay(t);
        pacer.shown(t);
        EXPECT_GE(pacer.delay(t), 249ms) << i;
    }
    // After a quiet spell as long as the burst takes to refill, at once again.
    t += 750ms;
    EXPECT_EQ(pacer.delay(t), 5ms);
}
