// The procedures' text pieces: reading the signal answer, the HTTP result, the read's data,
// the app network and the registration, checking operator text, and the HTTPS steps' texts.

#include "procedures/app_network.h"
#include "procedures/http_result.h"
#include "procedures/https_setup.h"
#include "procedures/read_data.h"
#include "procedures/registration.h"
#include "procedures/text_checks.h"

#include <gtest/gtest.h>

using namespace talvero;

namespace {

// One row of the signal table. The value 99 is expected both when the module itself reports 99 and
// when no complete, well-formed answer is found, so a caller can't tell the two apart by the
// number.
struct SignalCase {
    // Becomes the last part of the test's name, as in
    // Table/SignalValue.ReadsTheLastCompleteAnswer/no_comma, so it must be unique in its table and
    // hold only letters, digits and underscores.
    const char* name;
    // Raw text with its line breaks; it may hold an echo, the answers of other commands or an
    // answer cut off midway.
    std::string drained;
    int value;
};

class SignalValue : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalValue, ReadsTheLastCompleteAnswer)
{
    EXPECT_EQ(procedures::read_signal_value(GetParam().drained), GetParam().value);
}

// A number counts only with its comma and more behind it: "+CSQ: 9," still gives 99, as the answer
// may have been cut. A cut last answer does not hide an earlier whole one, so "12,99" followed by
// "+CSQ: 1" gives 12. A sign and leading zeros are read (+007 is 7), while a number too large for
// an integer gives 99 instead of wrapping round.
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

// Such text goes between double quotes in an AT command, where a quote would end the parameter
// early and a line break would end the command. The second argument only names the parameter in
// the message; std::nullopt means the text may be used.
TEST(QuotedParameter, RefusesQuotesAndControlCharacters)
{
    EXPECT_EQ(procedures::quoted_parameter_problem("internet", "APN"), std::nullopt);
    EXPECT_EQ(procedures::quoted_parameter_problem(" web.apn ", "APN"), std::nullopt);
    EXPECT_EQ(procedures::quoted_parameter_problem("http://example.com/a?b=c d", "URL"), std::nullopt);
    // Bytes above 0x7F, here the two UTF-8 bytes of an accented letter, are not control characters
    // and must pass.
    EXPECT_EQ(procedures::quoted_parameter_problem("caf\xC3\xA9", "APN"), std::nullopt);
    EXPECT_EQ(procedures::quoted_parameter_problem("a\"b", "APN"),
              "The APN must not contain a double quote (\").");
    // The first character at fault is the one named: the CR, not the LF after it.
    EXPECT_EQ(procedures::quoted_parameter_problem("http://x\r\nAT+CFUN=0", "URL"),
              "The URL must not contain the control character U+000D.");
    // The length is given because a string built from the bare literal would stop at the NUL and
    // hold just "a".
    EXPECT_EQ(procedures::quoted_parameter_problem(std::string("a\0", 2), "APN"),
              "The APN must not contain the control character U+0000.");
    EXPECT_EQ(procedures::quoted_parameter_problem("a\x7f", "URL"),
              "The URL must not contain the control character U+007F.");
}

// The HTTP request's result line, one line at a time (without its line break).
struct ResultCase {
    const char* name;
    std::string line;
    // std::nullopt marks a line that must be refused as a whole; there is no partly read result.
    std::optional<procedures::HttpResult> result;
};

// Lets a table row give its expected result in one short call, with the fields in the order in
// which the line carries them.
procedures::HttpResult result(std::string method, int status, std::uint64_t length)
{
    return {std::move(method), status, length};
}

class HttpResultLine : public ::testing::TestWithParam<ResultCase> {};

TEST_P(HttpResultLine, IsReadStrictly)
{
    const auto got = procedures::parse_http_result_line(GetParam().line);
    const auto& want = GetParam().result;
    // This has to stop the test on a mismatch, since the lines below dereference both optionals.
    // Where both are empty there is nothing further to compare.
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) return;
    EXPECT_EQ(got->method, want->method);
    EXPECT_EQ(got->status, want->status);
    EXPECT_EQ(got->length, want->length);
}

// The length may reach 2147483648, which is 2^31; one more is refused, and so is a number too long
// for 64 bits. Unlike the signal value, a length may not carry a sign, though leading zeros pass
// (0015 is 15). The status is not limited to HTTP's own range: 601 is accepted, but four digits or
// none are refused. The tag must open the line, so an echoed command is never taken for a result.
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
    // Three lines carry the tag. The first has two fields and must be passed over, the second is
    // the one wanted, and the third would give 9 if the scanner went on to a later result.
    const std::string text = "\r\nOK\r\n\r\n+SHREQ: \"GET\",200\r\n"  // malformed: no line
                             "\r\nERROR\r\n\r\n+SHREQ: \"GET\",200,1500\r\n"
                             "\r\n+SHREQ: \"GET\",200,9\r\n";
    // Both ends are included, so the scanner is also fed an empty piece first or last. Each cut
    // needs a new scanner, as it keeps the unfinished line between calls.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        procedures::HttpResultScanner scan;
        auto r = scan.feed(text.substr(0, cut));
        // The rest is fed only if the first piece gave nothing; otherwise the result already found
        // would be overwritten.
        if (!r) r = scan.feed(text.substr(cut));
        ASSERT_TRUE(r) << "cut at " << cut;
        EXPECT_EQ(r->length, 1500u) << "cut at " << cut;
    }
    // Cut inside the length: the digits so far are no result until the line has ended.
    procedures::HttpResultScanner scan;
    // Taking the digits at once would give 15 in place of 1500. The second piece also shows that a
    // bare LF is enough to end the line.
    EXPECT_FALSE(scan.feed("\r\n+SHREQ: \"GET\",200,15"));
    const auto r = scan.feed("00\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->length, 1500u);
}

TEST(HttpResultScanner, SkipsAnOverlongLineAndWhatLooksLikeAResultInside)
{
    procedures::HttpResultScanner scan;
    // No line break comes with these 300 characters, so the line is still open when the next piece
    // arrives.
    EXPECT_FALSE(scan.feed(std::string(300, 'x')));
    // A scanner that emptied its buffer at the limit and began afresh would see the tag at a line
    // start here and report 15. It has to go on skipping up to the line's end, and only then read
    // lines again, which gives the 16 below.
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
    // Thirteen characters and two LF make the 15 bytes. Since the body holds an "OK" and line
    // breaks of its own, neither can be used to find its end.
    const std::string body = "OK no need...\n\n";
    const std::string text = "\r\n\r\n+SHREAD: 15\r\n" + body + "\r\nOK\r\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        procedures::ReadDataTaker data;
        const bool first = data.feed(text.substr(0, cut));
        // Once the first piece has completed the data, the short circuit keeps the second from
        // being fed.
        const bool done = first || data.feed(text.substr(cut));
        ASSERT_TRUE(done) << "cut at " << cut;
        EXPECT_EQ(data.expected(), 15u);
        // Still 15 when the piece with the last body byte also brings the closing CR LF, OK, CR
        // LF.
        EXPECT_EQ(data.taken(), 15u);
        // Done only once the last body byte is in.
        EXPECT_EQ(first, cut >= text.size() - 6) << "cut at " << cut;
    }
}

// One row of the data table: the text fed in a single piece and the state the taker must be in
// afterwards.
struct DataCase {
    const char* name;
    std::string text;
    bool done;
    // Tells data that fell short (a count was read, too few bytes came) from a reply with no
    // usable count line; feed() returns false for both.
    bool saw_count;
    std::uint64_t taken;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DataCase. Without it a failing row would be shown as the raw bytes of the struct.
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

// In body_of_result_lines the 9 bytes are "ERROR", CR LF and "OK"; the last CR LF lies beyond the
// count and is left. A count that is no plain number or is above 2^31 is not accepted as a count,
// so the bytes after it are not taken either.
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
    // Context 1 is active here and context 0 is not. The expected false shows that only context 0
    // counts as the app network.
    const std::string down =
        "\r\n+CNACT: 0,0,\"0.0.0.0\"\r\n+CNACT: 1,1,\"10.0.0.2\"\r\n+CNACT: 2,0,\"0.0.0.0\"\r\n"
        "+CNACT: 3,0,\"0.0.0.0\"\r\n\r\nOK\r\n";
    const std::string up = "\r\n+CNACT: 0,1,\"10.32.116.31\"\r\n+CNACT: 1,0,\"0.0.0.0\"\r\n\r\nOK\r\n";
    EXPECT_FALSE(procedures::app_network_listed_active(down));
    EXPECT_TRUE(procedures::app_network_listed_active(up));
    EXPECT_FALSE(procedures::app_network_listed_active("+CNACT: 0,2,\"0.0.0.0\"\r\nOK"));  // in operation
    // The state has to be compared as a whole field; a check for the text "0,1" alone would match
    // the start of "0,10".
    EXPECT_FALSE(procedures::app_network_listed_active("+CNACT: 0,10\r\nOK"));
    EXPECT_FALSE(procedures::app_network_listed_active("ERROR"));

    using procedures::AppNetworkReport;
    // The report for context 1 comes first and must not end the wait; the one for context 0 does.
    const std::string report = "\r\nOK\r\n\r\n+APP PDP: 1,ACTIVE\r\n\r\n+APP PDP: 0,ACTIVE\r\n";
    for (std::size_t cut = 0; cut <= report.size(); ++cut) {
        procedures::AppNetworkScanner scan;
        auto r = scan.feed(report.substr(0, cut));
        // The value none means that no report for context 0 has ended yet, so feeding goes on only
        // then.
        if (r == AppNetworkReport::none) r = scan.feed(report.substr(cut));
        EXPECT_EQ(r, AppNetworkReport::active) << "cut at " << cut;
    }
    procedures::AppNetworkScanner scan;
    EXPECT_EQ(scan.feed("\r\n+APP PDP: 0,DEACTIVE\r\n"), AppNetworkReport::deactive);
}

// The registration poll's judgement of one poll's two answers: CEREG's registration first,
// a denial only where the other network has nothing either.
TEST(Registration, JudgesThePollsTwoAnswers)
{
    using procedures::NetworkState;
    struct Row {
        // The stat numbers of the two networks' answers; std::nullopt stands for a poll that
        // brought no readable answer.
        std::optional<int> eps, gprs;
        NetworkState state;
    };
    // A 1 or 5 from eps decides before gprs is looked at, so 1 with 5 is home and 5 with 1 is
    // roaming. A 3 is a denial only beside another 3 or a 0. With 2, 4 or no answer on the other
    // side the state stays not_yet, since that network may still come up.
    const Row rows[] = {
        {1, 1, NetworkState::home},
        {5, 5, NetworkState::roaming},
        {1, 5, NetworkState::home},
        {5, 1, NetworkState::roaming},
        {2, 1, NetworkState::home},
        {0, 5, NetworkState::roaming},
        {std::nullopt, 1, NetworkState::home},
        {3, 3, NetworkState::denied},
        {3, 0, NetworkState::denied},
        {0, 3, NetworkState::denied},
        {3, 2, NetworkState::not_yet},
        {2, 3, NetworkState::not_yet},
        {3, 4, NetworkState::not_yet},
        {3, std::nullopt, NetworkState::not_yet},
        {0, 0, NetworkState::not_yet},
        {2, 2, NetworkState::not_yet},
        {4, 4, NetworkState::not_yet},
        {std::nullopt, std::nullopt, NetworkState::not_yet},
    };
    for (const Row& r : rows) {
        // In the failure message a missing answer is shown as -1, a number that no row uses.
        EXPECT_EQ(procedures::judge_registration(r.eps, r.gprs), r.state)
            << r.eps.value_or(-1) << "," << r.gprs.value_or(-1);
    }
}

TEST(Registration, ReadsTheAnswerOfItsOwnCommandOnly)
{
    using text::RegistrationPrefix;
    // Fixes the prefix, so that the checks below differ only in the reply.
    const auto cereg = [](std::string_view reply) {
        return procedures::answered_stat(reply, RegistrationPrefix::cereg);
    };
    EXPECT_EQ(cereg("\r\n+CEREG: 0,1\r\n\r\nOK\r\n"), 1);
    EXPECT_EQ(cereg("AT+CEREG?\r\r\n+CEREG: 0,5\r\n\r\nOK\r\n"), 5);  // echoed
    // The stat is the second field, after the reporting mode; the location fields behind it change
    // nothing.
    EXPECT_EQ(cereg("\r\n+CEREG: 2,1,\"1A2B\",\"01A2B3C4\",7\r\n\r\nOK\r\n"), 1);
    EXPECT_EQ(cereg("\r\n+CEREG: 4,1,\"1A2B\",,\"01A2B3C4\",7,,,\"00000001\",\"00000101\"\r\n\r\nOK\r\n"), 1);
    // The line the module sends by itself is no answer, before or after it.
    EXPECT_EQ(cereg("\r\n+CEREG: 5\r\n\r\n+CEREG: 0,2\r\n\r\nOK\r\n"), 2);
    // The second field is quoted text here, which marks the module's own line: its leading 1 is a
    // stat and not a mode, so there is no answer to read.
    EXPECT_EQ(cereg("\r\n+CEREG: 1,\"1A2B\",\"01A2B3C4\",7\r\n\r\nOK\r\n"), std::nullopt);
    EXPECT_EQ(cereg("\r\n+CGREG: 0,1\r\n\r\nOK\r\n"), std::nullopt);  // another command's
    EXPECT_EQ(cereg("\r\nERROR\r\n"), std::nullopt);
    EXPECT_EQ(cereg("\r\n+CEREG: 0,1"), std::nullopt);  // the line not ended
    EXPECT_EQ(procedures::answered_stat("\r\n+CGREG: 1,3\r\n\r\nOK\r\n", RegistrationPrefix::cgreg), 3);
}

TEST(Registration, HearsTheModulesOwnLinesWhateverTheSplit)
{
    // The module's own lines have the stat first, so the solicited "0,2" must not be heard.
    // CEREG's own line then says 2 and CGREG's says 5. The expected roaming shows that one network
    // still searching does not hide the other's registration.
    const std::string text =
        "\r\n+CEREG: 0,2\r\n\r\nOK\r\n\r\n+CEREG: 2\r\n\r\n+CGREG: 5,\"1A2B\",\"01A2B3C4\",7,\"01\"\r\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        procedures::UnsolicitedRegistration heard;
        heard.feed(text.substr(0, cut));
        heard.feed(text.substr(cut));
        EXPECT_EQ(heard.registered(), procedures::NetworkState::roaming) << cut;
    }
    procedures::UnsolicitedRegistration heard;
    heard.feed("\r\n+CEREG: 0,1\r\n\r\nOK\r\n");  // an answer: not heard as a report
    EXPECT_EQ(heard.registered(), std::nullopt);
    heard.feed("\r\n+CEREG: 1\r\n");
    EXPECT_EQ(heard.registered(), procedures::NetworkState::home);
    heard.feed("\r\n+CEREG: 2\r\n");  // the newest counts: searching again
    EXPECT_EQ(heard.registered(), std::nullopt);
    heard.feed("\r\n+CEREG: 5\r\n");
    // Forgets the roaming just reported, so that an old report can't count for a later wait.
    heard.clear();
    EXPECT_EQ(heard.registered(), std::nullopt);
}

// The host is what stands between the scheme and the first colon, slash or question mark, with its
// letter case kept. An empty host gives std::nullopt, and so does a URL that is not https.
TEST(Https, TheHostOfTheUrl)
{
    EXPECT_TRUE(procedures::is_https("https://example.com"));
    EXPECT_TRUE(procedures::is_https("HTTPS://example.com"));
    EXPECT_FALSE(procedures::is_https("http://example.com"));
    EXPECT_FALSE(procedures::is_https("https:/example.com"));
    EXPECT_EQ(procedures::https_host("https://example.com"), "example.com");
    EXPECT_EQ(procedures::https_host("https://Example.com:8443/get?x=1"), "Example.com");
    EXPECT_EQ(procedures::https_host("https://httpbin.org/get"), "httpbin.org");
    EXPECT_EQ(procedures::https_host("https://host?q"), "host");
    EXPECT_EQ(procedures::https_host("https://"), std::nullopt);
    EXPECT_EQ(procedures::https_host("https://:443"), std::nullopt);
    EXPECT_EQ(procedures::https_host("https:///path"), std::nullopt);
    EXPECT_EQ(procedures::https_host("http://example.com"), std::nullopt);

    EXPECT_EQ(procedures::url_problem("https://example.com"), std::nullopt);
    EXPECT_EQ(procedures::url_problem("http://"), std::nullopt);  // the HTTP sequence as before
    EXPECT_EQ(procedures::url_problem("https://"),
              "An https:// URL must name its host: https://host or https://host:port.");
    EXPECT_EQ(procedures::url_problem("https://a\"b"), "The URL must not contain a double quote (\").");
}

// The name is "ca-", eight hex digits of a hash of the contents, and an ending chosen by whether
// the bytes look like PEM. The same certificate thus gets the same name each time, and a changed
// one gets another.
TEST(Https, TheFileNameComesFromTheBytes)
{
    EXPECT_EQ(procedures::ca_file_name("a"), "ca-e40c292c.der");  // FNV-1a of "a"
    const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    EXPECT_EQ(procedures::ca_file_name(pem), "ca-2f1126de.pem");
    // One more line break is enough to change the name: the bytes are hashed as they are, without
    // trimming.
    EXPECT_NE(procedures::ca_file_name(pem + "\n"), procedures::ca_file_name(pem));
    // The prefix and the hash take 3 + 8 = 11 characters, so the ending starts at 11. A blank line
    // ahead of the header must not turn PEM text into .der.
    EXPECT_EQ(procedures::ca_file_name("\n" + pem).substr(11), ".pem");
    EXPECT_LE(procedures::ca_file_name(pem).size(), 20u);  // AT+SHSSL's longest name
}

// A byte takes ten bits on the serial line with its start and stop bits, so five seconds carry
// half the baud rate in bytes: 9600 gives 960 a second and 4800 in all. The result is capped at
// 10240.
TEST(Https, AWriteIsWhatTheLineCarriesInHalfItsTime)
{
    EXPECT_EQ(procedures::write_piece_size(115200), 10240u);  // 57600 bytes in 5 s: the manual's most
    EXPECT_EQ(procedures::write_piece_size(9600), 4800u);
    EXPECT_EQ(procedures::write_piece_size(300), 150u);
    EXPECT_EQ(procedures::write_piece_size(0), 10240u);  // not known
}

// Each field is padded to two digits and the year keeps its last two. The zone always has a sign,
// for zero as well, and is written as the number held, without conversion.
TEST(Https, TheClockIsSetInTheModulesForm)
{
    using procedures::ModuleTime;
    EXPECT_EQ(procedures::set_clock_command(ModuleTime{{2026, 12, 17, 22, 24, 48}, 0}),
              "AT+CCLK=\"26/12/17,22:24:48+00\"");
    EXPECT_EQ(procedures::set_clock_command(ModuleTime{{2025, 6, 14, 1, 30, 5}, 8}),
              "AT+CCLK=\"25/06/14,01:30:05+08\"");
    EXPECT_EQ(procedures::set_clock_command(ModuleTime{{2030, 1, 1, 0, 0, 0}, -20}),
              "AT+CCLK=\"30/01/01,00:00:00-20\"");
    // This computer's time reads back as the module's clock would show it.
    const ModuleTime now = procedures::computer_time();
    // The first 8 characters, "AT+CCLK=", are cut off; the quoted time that is left goes behind
    // the prefix of the module's answer, so the reader gets it in the form it expects.
    const auto read = text::read_cclk("+CCLK: " + procedures::set_clock_command(now).substr(8));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->local, now.local);
    EXPECT_EQ(read->zone, now.zone);
    // The round trip would also succeed with a clock that was never set, so the year is checked by
    // itself.
    EXPECT_GE(now.local.year, 2024);
}

}  // namespace
