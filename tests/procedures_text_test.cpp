// The pure text pieces: decoding the line's bytes, splitting them into log lines,
// framing command lines, reading the signal answer and the HTTP result, and checking
// operator text.

#include "console/log_format.h"
#include "link/at_exchange.h"
#include "link/reply_match.h"
#include "text/utf8.h"
#include "procedures/app_network.h"
#include "procedures/http_result.h"
#include "procedures/read_data.h"
#include "procedures/text_checks.h"

#include <gtest/gtest.h>

#include <regex>

using namespace talvero;

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

class DecodeWhole : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeWhole, ReplacesEachMaximalSubpart)
{
    const auto& c = GetParam();
    EXPECT_EQ(text::decode_utf8(c.bytes), c.text);
    // Fed to a connection's decoder in one chunk and then ended, the result is the same.
    text::Utf8Decoder d;
    std::string streamed = d.decode(c.bytes);
    streamed += d.finish();
    EXPECT_EQ(streamed, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeWhole,
    ::testing::Values(DecodeCase{"ascii", "AT\r\r\nOK\r\n", "AT\r\r\nOK\r\n"},
                      DecodeCase{"two_byte", "\xC3\xA9", "\xC3\xA9"},
                      DecodeCase{"four_byte", "\xF0\x9F\x93\xB6", "\xF0\x9F\x93\xB6"},
                      DecodeCase{"overlong_c0_af_gives_two", "\xC0\xAF", R + R},
                      DecodeCase{"three_byte_cut_after_second_then_ascii",
                                 "\xE2\x82"
                                 "A",
                                 R + "A"},
                      DecodeCase{"lone_continuation", "\x80", R},
                      DecodeCase{"surrogate_ed_a0_80_gives_three", "\xED\xA0\x80", R + R + R},
                      DecodeCase{"f5_is_never_a_lead", "\xF5\x80", R + R},
                      DecodeCase{"e0_needs_a0_or_more", "\xE0\x80\x80", R + R + R},
                      DecodeCase{"f4_above_10ffff", "\xF4\x90\x80\x80", R + R + R + R},
                      DecodeCase{"truncated_four_byte_at_end", "OK\xF0\x9F\x93", "OK" + R},
                      DecodeCase{"nul_is_kept", std::string("A\0B", 3), std::string("A\0B", 3)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Utf8Decoder, CharacterSplitAcrossReadsArrivesWhole)
{
    const std::string euro = "\xE2\x82\xAC";
    for (std::size_t cut = 1; cut < euro.size(); ++cut) {
        text::Utf8Decoder d;
        std::string head = "x";
        head += euro.substr(0, cut);
        const std::string first = d.decode(head);
        EXPECT_EQ(first, "x");
        EXPECT_EQ(d.pending(), cut);
        EXPECT_EQ(d.decode(euro.substr(cut) + "y"), euro + "y");
        EXPECT_EQ(d.finish(), "");
    }
}

TEST(Utf8Decoder, IncompleteSequenceAtTheEndBecomesOneReplacement)
{
    text::Utf8Decoder d;
    EXPECT_EQ(d.decode("A\xF0\x9F"), "A");
    EXPECT_EQ(d.finish(), R);
    // A held prefix that the next chunk does not continue is one replacement, and the
    // next chunk's bytes are decoded on their own.
    EXPECT_EQ(d.decode("\xE2\x82"), "");
    EXPECT_EQ(d.decode("B"), R + "B");
}

TEST(Utf8Decoder, AnySplitOfTheStreamDecodesLikeTheWhole)
{
    const std::string stream =
        "\r\n+CSQ: 15,99\r\n\xC0\xAF\xE2\x82\xAC\xF0\x9F\x93\xB6\xED\xA0\x80\xE2\x82Z\xF0";
    const std::string whole = text::decode_utf8(stream);
    for (std::size_t a = 0; a <= stream.size(); ++a) {
        for (std::size_t b = a; b <= stream.size(); ++b) {
            text::Utf8Decoder d;
            std::string out = d.decode(stream.substr(0, a));
            out += d.decode(stream.substr(a, b - a));
            out += d.decode(stream.substr(b));
            out += d.finish();
            ASSERT_EQ(out, whole) << "split at " << a << "," << b;
        }
    }
}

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

struct SignalCase {
    const char* name;
    std::string drained;
    int value;
};

class SignalValue : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalValue, ReadsTheLastCompleteAnswer)
{
    EXPECT_EQ(procedures::read_signal_value(GetParam().drained), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalValue,
    ::testing::Values(
        SignalCase{"value", "\r\n+CSQ: 15,99\r\n\r\nOK\r\n", 15},
        SignalCase{"no_signal", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n", 99},
        SignalCase{"cpin_before", "\r\n+CPIN: READY\r\n\r\nOK\r\n\r\n+CSQ: 15,99\r\n\r\nOK\r\n", 15},
        SignalCase{"creg_before", "\r\n+CREG: 0,1\r\n\r\nOK\r\n\r\n+CSQ: 99,99\r\n\r\nOK\r\n", 99},
        SignalCase{"echo_before", "AT+CSQ\r\r\n+CSQ: 21,99\r\n\r\nOK\r\n", 21},
        SignalCase{"no_comma", "\r\n+CSQ: 15\r\n\r\nOK\r\n", 99},
        SignalCase{"cut_after_one_digit", "\r\n+CSQ: 9", 99},
        SignalCase{"cut_after_comma", "\r\n+CSQ: 9,", 99},
        SignalCase{"zero_ends_the_poll", "\r\n+CSQ: 0,99\r\n\r\nOK\r\n", 0},
        SignalCase{"leading_zeros_and_sign", "\r\n+CSQ: +007,99\r\n", 7},
        SignalCase{"last_answer_counts", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n\r\n+CSQ: 17,99\r\n\r\nOK\r\n", 17},
        SignalCase{"last_cut_short_earlier_counts", "\r\n+CSQ: 12,99\r\n\r\nOK\r\n\r\n+CSQ: 1", 12},
        SignalCase{"not_an_integer", "\r\n+CSQ: x5,99\r\n", 99},
        SignalCase{"test_form", "\r\n+CSQ: (0-31,99),(0-7,99)\r\n", 99},
        SignalCase{"huge_number", "\r\n+CSQ: 99999999999999999999,99\r\n", 99},
        SignalCase{"nothing", "", 99}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(QuotedParameter, RefusesQuotesAndControlCharacters)
{
    EXPECT_EQ(procedures::quoted_parameter_problem("internet", "APN"), std::nullopt);
    EXPECT_EQ(procedures::quoted_parameter_problem(" web.apn ", "APN"), std::nullopt);
    EXPECT_EQ(procedures::quoted_parameter_problem("http://example.com/a?b=c d", "URL"), std::nullopt);
    EXPECT_EQ(procedures::quoted_parameter_problem("caf\xC3\xA9", "APN"), std::nullopt);
    EXPECT_EQ(procedures::quoted_parameter_problem("a\"b", "APN"),
              "The APN must not contain a double quote (\").");
    EXPECT_EQ(procedures::quoted_parameter_problem("http://x\r\nAT+CFUN=0", "URL"),
              "The URL must not contain the control character U+000D.");
    EXPECT_EQ(procedures::quoted_parameter_problem(std::string("a\0", 2), "APN"),
              "The APN must not contain the control character U+0000.");
    EXPECT_EQ(procedures::quoted_parameter_problem("a\x7f", "URL"),
              "The URL must not contain the control character U+007F.");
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

// The HTTP request's result line, one line at a time (without its line break).
struct ResultCase {
    const char* name;
    std::string line;
    std::optional<procedures::HttpResult> result;
};

procedures::HttpResult result(std::string method, int status, std::uint64_t length)
{
    return {std::move(method), status, length};
}

class HttpResultLine : public ::testing::TestWithParam<ResultCase> {};

TEST_P(HttpResultLine, IsReadStrictly)
{
    const auto got = procedures::parse_http_result_line(GetParam().line);
    const auto& want = GetParam().result;
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) return;
    EXPECT_EQ(got->method, want->method);
    EXPECT_EQ(got->status, want->status);
    EXPECT_EQ(got->length, want->length);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpResultLine,
    ::testing::Values(
        ResultCase{"get", "+SHREQ: \"GET\",200,15", result("GET", 200, 15)},
        ResultCase{"post_not_found", "+SHREQ: \"POST\",404,800", result("POST", 404, 800)},
        ResultCase{"no_content", "+SHREQ: \"GET\",204,0", result("GET", 204, 0)},
        ResultCase{"module_code", "+SHREQ: \"GET\",601,0", result("GET", 601, 0)},
        ResultCase{"no_space_and_spaces_around_fields", "+SHREQ:\"GET\" , 200 , 7 ", result("GET", 200, 7)},
        ResultCase{"leading_zeros", "+SHREQ: \"GET\",200,0015", result("GET", 200, 15)},
        ResultCase{"largest_length", "+SHREQ: \"GET\",200,2147483648", result("GET", 200, 2147483648u)},
        ResultCase{"length_past_2_31", "+SHREQ: \"GET\",200,2147483649", std::nullopt},
        ResultCase{"huge_length", "+SHREQ: \"GET\",200,99999999999999999999999", std::nullopt},
        ResultCase{"negative_length", "+SHREQ: \"GET\",200,-1", std::nullopt},
        ResultCase{"length_with_a_sign", "+SHREQ: \"GET\",200,+5", std::nullopt},
        ResultCase{"length_not_a_number", "+SHREQ: \"GET\",200,15x", std::nullopt},
        ResultCase{"no_length", "+SHREQ: \"GET\",200,", std::nullopt},
        ResultCase{"two_fields", "+SHREQ: \"GET\",200", std::nullopt},
        ResultCase{"four_fields", "+SHREQ: \"GET\",200,15,3", std::nullopt},
        ResultCase{"method_unquoted", "+SHREQ: GET,200,15", std::nullopt},
        ResultCase{"method_half_quoted", "+SHREQ: \"GET,200,15", std::nullopt},
        ResultCase{"method_empty", "+SHREQ: \"\",200,15", std::nullopt},
        ResultCase{"method_code", "+SHREQ: 1,200,15", std::nullopt},
        ResultCase{"status_four_digits", "+SHREQ: \"GET\",2000,15", std::nullopt},
        ResultCase{"status_empty", "+SHREQ: \"GET\",,15", std::nullopt},
        ResultCase{"the_command_echoed", "AT+SHREQ=\"http://x\",1", std::nullopt},
        ResultCase{"not_at_the_line_start", "x+SHREQ: \"GET\",200,15", std::nullopt},
        ResultCase{"other_tag", "+SHREAD: 15", std::nullopt},
        ResultCase{"garbage", "+SHREQ: \xFF\xFE,,", std::nullopt}, ResultCase{"empty", "", std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

// Received text in pieces: a line counts only once it has ended, wherever the pieces split.
TEST(HttpResultScanner, FindsTheFirstWellFormedLineWhateverTheSplit)
{
    const std::string text = "\r\nOK\r\n\r\n+SHREQ: \"GET\",200\r\n"  // malformed: no line
                             "\r\nERROR\r\n\r\n+SHREQ: \"GET\",200,1500\r\n"
                             "\r\n+SHREQ: \"GET\",200,9\r\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        procedures::HttpResultScanner scan;
        auto r = scan.feed(text.substr(0, cut));
        if (!r) r = scan.feed(text.substr(cut));
        ASSERT_TRUE(r) << "cut at " << cut;
        EXPECT_EQ(r->length, 1500u) << "cut at " << cut;
    }
    // Cut inside the length: the digits so far are no result until the line has ended.
    procedures::HttpResultScanner scan;
    EXPECT_FALSE(scan.feed("\r\n+SHREQ: \"GET\",200,15"));
    const auto r = scan.feed("00\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->length, 1500u);
}

TEST(HttpResultScanner, SkipsAnOverlongLineAndWhatLooksLikeAResultInside)
{
    procedures::HttpResultScanner scan;
    EXPECT_FALSE(scan.feed(std::string(300, 'x')));
    EXPECT_FALSE(scan.feed("+SHREQ: \"GET\",200,15\r\n"));  // the end of that long line
    const auto r = scan.feed("+SHREQ: \"GET\",200,16\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->length, 16u);
}

// The read's data after its OK, as the byte-exact capture has it: a blank line, the count
// line, 15 bytes that begin with "OK" and end in two LF, then CR LF. Taken by its count
// wherever the pieces split; what follows is not taken.
TEST(ReadDataTaker, TakesTheCountsBytesWhateverTheSplit)
{
    const std::string body = "OK no need...\n\n";
    const std::string text = "\r\n\r\n+SHREAD: 15\r\n" + body + "\r\nOK\r\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        procedures::ReadDataTaker data;
        const bool first = data.feed(text.substr(0, cut));
        const bool done = first || data.feed(text.substr(cut));
        ASSERT_TRUE(done) << "cut at " << cut;
        EXPECT_EQ(data.expected(), 15u);
        EXPECT_EQ(data.taken(), 15u);
        // Done only once the last body byte is in.
        EXPECT_EQ(first, cut >= text.size() - 6) << "cut at " << cut;
    }
}

struct DataCase {
    const char* name;
    std::string text;
    bool done;
    bool saw_count;
    std::uint64_t taken;
};

void PrintTo(const DataCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadData : public ::testing::TestWithParam<DataCase> {};

TEST_P(ReadData, CountsWhatCame)
{
    procedures::ReadDataTaker data;
    EXPECT_EQ(data.feed(GetParam().text), GetParam().done);
    EXPECT_EQ(data.saw_count(), GetParam().saw_count);
    EXPECT_EQ(data.taken(), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadData,
    ::testing::Values(DataCase{"urcs_before_the_count", "\r\nDST: 0\r\n\r\n+SHREAD: 2\r\nOK", true, true, 2},
                      DataCase{"body_of_result_lines", "\r\n+SHREAD: 9\r\nERROR\r\nOK\r\n", true, true, 9},
                      DataCase{"short", "\r\n+SHREAD: 10\r\nabc", false, true, 3},
                      DataCase{"no_count", "\r\n+SHREQ: \"GET\",200,5\r\nhello", false, false, 0},
                      DataCase{"count_not_a_number", "\r\n+SHREAD: 1x\r\nab", false, false, 0},
                      DataCase{"count_too_large", "\r\n+SHREAD: 2147483649\r\nab", false, false, 0},
                      DataCase{"lf_alone_after_the_count", "+SHREAD: 3\nabc", true, true, 3},
                      // An ill-formed byte reached the waits as U+FFFD: counted as the one byte it most
                      // often was, so the count never runs ahead of the line.
                      DataCase{"replacement_counts_one", "+SHREAD: 2\r\n\xEF\xBF\xBDz", true, true, 2},
                      DataCase{"other_three_byte_characters_count_three", "+SHREAD: 3\r\n\xE2\x82\xAC", true,
                               true, 3}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(AppNetwork, ReadsTheListAndTheReport)
{
    const std::string down =
        "\r\n+CNACT: 0,0,\"0.0.0.0\"\r\n+CNACT: 1,1,\"10.0.0.2\"\r\n+CNACT: 2,0,\"0.0.0.0\"\r\n"
        "+CNACT: 3,0,\"0.0.0.0\"\r\n\r\nOK\r\n";
    const std::string up = "\r\n+CNACT: 0,1,\"10.32.116.31\"\r\n+CNACT: 1,0,\"0.0.0.0\"\r\n\r\nOK\r\n";
    EXPECT_FALSE(procedures::app_network_listed_active(down));
    EXPECT_TRUE(procedures::app_network_listed_active(up));
    EXPECT_FALSE(procedures::app_network_listed_active("+CNACT: 0,2,\"0.0.0.0\"\r\nOK"));  // in operation
    EXPECT_FALSE(procedures::app_network_listed_active("+CNACT: 0,10\r\nOK"));
    EXPECT_FALSE(procedures::app_network_listed_active("ERROR"));

    using procedures::AppNetworkReport;
    const std::string report = "\r\nOK\r\n\r\n+APP PDP: 1,ACTIVE\r\n\r\n+APP PDP: 0,ACTIVE\r\n";
    for (std::size_t cut = 0; cut <= report.size(); ++cut) {
        procedures::AppNetworkScanner scan;
        auto r = scan.feed(report.substr(0, cut));
        if (r == AppNetworkReport::none) r = scan.feed(report.substr(cut));
        EXPECT_EQ(r, AppNetworkReport::active) << "cut at " << cut;
    }
    procedures::AppNetworkScanner scan;
    EXPECT_EQ(scan.feed("\r\n+APP PDP: 0,DEACTIVE\r\n"), AppNetworkReport::deactive);
}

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
