// The simulated module's command line: what each option does to the module it starts, what
// is refused and how, and a --help made from the same table as the parser.

#include "tools/modem/program/options.h"

#include "tools/modem/certificate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using talvero::sim::Scenario;
using talvero::sim::program::Options;
using talvero::sim::program::parse_options;
using talvero::sim::program::UsageError;

namespace {

// One row of the table: the arguments as they follow the program name, and a look at the options
// they give. A row asserts only the fields its options touch, so a side effect on another field
// goes unnoticed unless the row names it.
struct Effect {
    std::vector<std::string> args;
    // Held as a std::function because each lambda has a type of its own, and the rows must share
    // one type to stand in one Values list. An ASSERT_ inside it returns from the lambda alone,
    // which is enough here because nothing follows the call in the test.
    std::function<void(const Options&)> check;
};

// Adds nothing to the base class; its name ties the test body to the table below.
class OptionEffect : public ::testing::TestWithParam<Effect> {};

TEST_P(OptionEffect, ShapesTheModule)
{
    const auto parsed = parse_options(GetParam().args);
    // Text to print is set only when an option such as --help ends the line early. A row that set
    // it would be asking for output, not for a module.
    EXPECT_FALSE(parsed.print);
    GetParam().check(parsed.options);
}

// Rows compare with a default-constructed scenario where the point is "left alone", so a changed
// default needs no edit here. The lambdas can use it without a capture because it lives at
// namespace scope, and they read it only when the tests run.
const Scenario kDefault;

// No name generator is given, so the tests are numbered by position: a row put in the middle
// renumbers those after it, and a test filter that uses a number then picks another row.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionEffect,
    ::testing::Values(
        Effect{{},
               [](const Options& o) {
                   // With no arguments at all the module still gets a link, so a caller who wants
                   // none has to pass --no-link.
                   EXPECT_EQ(o.link, "/dev/ttyTALVERO0");
                   EXPECT_TRUE(o.replug);
                   EXPECT_EQ(o.scenario.delays, kDefault.delays);
                   EXPECT_EQ(o.scenario.urcs, kDefault.urcs);
               }},
        Effect{{"--link", "/dev/ttyX", "--no-replug", "--log", "/tmp/l"},
               [](const Options& o) {
                   EXPECT_EQ(o.link, "/dev/ttyX");
                   EXPECT_FALSE(o.replug);
                   EXPECT_EQ(o.log, "/tmp/l");
               }},
        Effect{{"--link", "/dev/ttyX", "--no-link"}, [](const Options& o) { EXPECT_EQ(o.link, ""); }},
        Effect{{"--owner", "1000:20"},
               [](const Options& o) {
                   // The owner is optional and is dereferenced below, so an absent one must end
                   // the check here.
                   ASSERT_TRUE(o.owner);
                   EXPECT_EQ(o.owner->uid, 1000u);
                   EXPECT_EQ(o.owner->gid, 20u);
               }},
        Effect{{"--time-scale", "0.25", "--delay", "AT+CSQ=5", "--late", "AT+X=Y=7", "--never", "AT+Z"},
               [](const Options& o) {
                   // Exact comparison is fine, since 0.25 has an exact binary form.
                   EXPECT_EQ(o.scenario.time_scale, 0.25);
                   // The value is in milliseconds and replaces an entry the default table already
                   // has. A key outside that table is refused, as the NOPE row further down shows.
                   EXPECT_EQ(o.scenario.delays.at("AT+CSQ"), 5ms);
                   // --late and --never append to one list in command-line order, so the size is
                   // checked before either element is indexed.
                   ASSERT_EQ(o.scenario.overrides.size(), 2u);
                   // Split at the last '=': prefixes hold '=' themselves.
                   EXPECT_EQ(o.scenario.overrides[0].prefix, "AT+X=Y");
                   // "AT+X=Y=7" gives the prefix "AT+X=Y" and 7 ms. A split at the first '=' would
                   // leave "Y=7", which is no number.
                   EXPECT_EQ(o.scenario.overrides[0].delay, 7ms);
                   EXPECT_FALSE(o.scenario.overrides[0].never);
                   EXPECT_EQ(o.scenario.overrides[1].prefix, "AT+Z");
                   EXPECT_TRUE(o.scenario.overrides[1].never);
               }},
        Effect{{"--silent", "--autobaud", "2", "--cmee", "2"},
               [](const Options& o) {
                   EXPECT_TRUE(o.scenario.silent);
                   // --autobaud and --unanswered-at in the next row write the same field.
                   EXPECT_EQ(o.scenario.unanswered_ats, 2);
                   EXPECT_EQ(o.scenario.cmee, 2);
               }},
        Effect{{"--unanswered-at", "3"}, [](const Options& o) { EXPECT_EQ(o.scenario.unanswered_ats, 3); }},
        Effect{{"--split"},
               [](const Options& o) {
                   // The plain switch turns splitting on and keeps the default gaps.
                   EXPECT_TRUE(o.scenario.split_writes);
                   EXPECT_EQ(o.scenario.split_gap_min, kDefault.split_gap_min);
               }},
        Effect{{"--split-gaps", "1-9"},
               [](const Options& o) {
                   // Giving the gaps is enough to turn splitting on; --split need not be there
                   // too.
                   EXPECT_TRUE(o.scenario.split_writes);
                   EXPECT_EQ(o.scenario.split_gap_min, 1ms);
                   EXPECT_EQ(o.scenario.split_gap_max, 9ms);
               }},
        Effect{{"--urc", "A", "--urc", "B", "--urc-idle", "40", "--urc-after-echo", "3", "--junk-every", "4"},
               [](const Options& o) {
                   // --urc may be repeated: each use adds a line and keeps the order given, where
                   // a plain setting would be overwritten.
                   EXPECT_EQ(o.scenario.urcs, (std::vector<std::string>{"A", "B"}));
                   EXPECT_EQ(o.scenario.urc_idle_period, 40ms);
                   EXPECT_EQ(o.scenario.urc_after_echo_every, 3);
                   EXPECT_EQ(o.scenario.junk_every, 4);
               }},
        Effect{{"--hang-up-after", "1.5", "--hang-up-on", "AT+CFUN", "--seed", "9"},
               [](const Options& o) {
                   // This value is in seconds and may have a fraction, so 1.5 becomes 1500 ms.
                   // --delay, --late and --urc-idle count in milliseconds.
                   EXPECT_EQ(o.scenario.hang_up_after, 1500ms);
                   EXPECT_EQ(o.scenario.hang_up_on, "AT+CFUN");
                   EXPECT_EQ(o.scenario.seed, 9u);
               }},
        Effect{{"--flood", "4096", "--flood-after", "2"},
               [](const Options& o) {
                   // The flood settings are fields of the options themselves, not of the scenario.
                   // The time is in seconds again: 2 becomes 2000 ms.
                   EXPECT_EQ(o.flood_bytes, 4096u);
                   EXPECT_EQ(o.flood_after, 2000ms);
               }},
        Effect{{"--no-signal", "3", "--rssi", "20", "--cgact-success", "0", "--ip", "10.0.0.9"},
               [](const Options& o) {
                   EXPECT_EQ(o.scenario.no_signal_polls, 3);
                   EXPECT_EQ(o.scenario.rssi, 20);
                   // Zero is a value this option accepts, while --flood and --max-bodylen refuse
                   // it.
                   EXPECT_EQ(o.scenario.cgact_success_try, 0);
                   EXPECT_EQ(o.scenario.ip_address, "10.0.0.9");
               }},
        Effect{{"--app-network-up", "--app-network-fail"},
               [](const Options& o) {
                   EXPECT_TRUE(o.scenario.app_network_up);
                   EXPECT_TRUE(o.scenario.app_network_fails);
               }},
        Effect{{"--bodylen-max", "64", "--read-settle", "800"},
               [](const Options& o) {
                   EXPECT_EQ(o.scenario.max_bodylen, 64);
                   EXPECT_EQ(o.scenario.read_settle, 800ms);
               }},
        Effect{{"--max-bodylen", "65"}, [](const Options& o) { EXPECT_EQ(o.scenario.max_bodylen, 65); }},
        // The strictest firmware, and an option after it that still counts.
        Effect{{"--strict-firmware"},
               [](const Options& o) {
                   // One option sets both fields, as if --bodylen-max 1024 and --read-settle 1000
                   // had been given.
                   EXPECT_EQ(o.scenario.max_bodylen, 1024);
                   EXPECT_EQ(o.scenario.read_settle, 1000ms);
               }},
        Effect{{"--strict-firmware", "--bodylen-max", "2048"},
               [](const Options& o) {
                   // Options apply from left to right, so the later 2048 replaces the 1024, while
                   // the settle time that came with --strict-firmware stays.
                   EXPECT_EQ(o.scenario.max_bodylen, 2048);
                   EXPECT_EQ(o.scenario.read_settle, 1000ms);
               }},
        Effect{{"--shconn-ms", "7000"},
               [](const Options& o) {
                   // A shorthand for an entry in the same table that --delay writes to; on its own
                   // it does not make the connection fail.
                   EXPECT_EQ(o.scenario.delays.at("AT+SHCONN"), 7000ms);
                   EXPECT_FALSE(o.scenario.shconn_fails);
               }},
        Effect{{"--shconn-fail-ms", "25400"},
               [](const Options& o) {
                   // The failing case has a delay key of its own, and giving its time also turns
                   // the failure on, so --shconn-fail is not needed beside it.
                   EXPECT_EQ(o.scenario.delays.at("AT+SHCONN fail"), 25400ms);
                   EXPECT_TRUE(o.scenario.shconn_fails);
               }},
        Effect{
            {"--shconn-fail", "--shreq-fail", "--shreq-at-once", "--http-status", "404", "--no-shread-crlf"},
            [](const Options& o) {
                EXPECT_TRUE(o.scenario.shconn_fails);
                EXPECT_TRUE(o.scenario.shreq_fails);
                EXPECT_TRUE(o.scenario.shreq_result_with_ok);
                EXPECT_EQ(o.scenario.http_status, 404);
                EXPECT_FALSE(o.scenario.shread_trailing_crlf);
            }},
        // The body: the last of the three options wins.
        Effect{{"--body-size", "10", "--body-text", "a\\r\\n\\t\\\\\\x41"},
               [](const Options& o) {
                   // After the C++ escapes the argument reads a\r\n\t\\\x41, which the parser
                   // decodes to a, CR, LF, TAB, one backslash and A (hex 41). Comparing with an
                   // optional makes an unset body fail instead of being dereferenced.
                   EXPECT_EQ(o.body_text, std::optional<std::string>("a\r\n\t\\A"));
                   // The later option clears the earlier one, so at most one source of the body is
                   // left.
                   EXPECT_FALSE(o.body_size);
               }},
        Effect{{"--body-text", "x", "--body-file", "/tmp/b"},
               [](const Options& o) {
                   EXPECT_EQ(o.body_file, "/tmp/b");
                   EXPECT_FALSE(o.body_text);
               }},
        Effect{{"--body-file", "/tmp/b", "--body-size", "0"},
               [](const Options& o) {
                   // A body of no bytes is a real request. The optional keeps it apart from "no
                   // size given", so code that reads it must test for presence, not for a non-zero
                   // size.
                   EXPECT_EQ(o.body_size, std::optional<std::size_t>(0));
                   EXPECT_EQ(o.body_file, "");
               }},
        Effect{{"--registration", "2x3,5"},
               [](const Options& o) {
                   // "2x3,5" is state 2 for three polls, then state 5. The last step is stored
                   // with 0 polls, which stands for "holds for ever"; that is why "2x0" is refused
                   // as input.
                   EXPECT_EQ(o.scenario.registration,
                             (std::vector<talvero::sim::RegistrationStep>{{2, 3}, {5, 0}}));
               }},
        Effect{{"--registration", "0"},
               [](const Options& o) {
                   // A lone state is also the last one, so it takes no poll count and is stored
                   // with 0.
                   EXPECT_EQ(o.scenario.registration, (std::vector<talvero::sim::RegistrationStep>{{0, 0}}));
               }},
        Effect{{"--registration", "2x5,3x1,1"},
               [](const Options& o) {
                   EXPECT_EQ(o.scenario.registration,
                             (std::vector<talvero::sim::RegistrationStep>{{2, 5}, {3, 1}, {1, 0}}));
               }},
        // Home at once, the module's own test CA, unless told otherwise; the file is read when
        // the module starts.
        Effect{{},
               [](const Options& o) {
                   EXPECT_TRUE(o.scenario.registration.empty());
                   // The default CA is already in the scenario after parsing, while the file name
                   // stays empty to show that none was asked for.
                   EXPECT_EQ(o.scenario.server_ca, talvero::sim::default_server_ca());
                   EXPECT_EQ(o.server_ca_file, "");
                   EXPECT_EQ(o.scenario.delays.at("AT+SHCONN https"), 5000ms);
               }},
        Effect{{"--server-ca", "/tmp/ca.der", "--delay", "AT+SHCONN https=3000"},
               [](const Options& o) {
                   // Parsing only records the path, so this row passes without such a file on
                   // disk.
                   EXPECT_EQ(o.server_ca_file, "/tmp/ca.der");
                   // The key contains a space, so key and value must arrive as one argument,
                   // quoted in a shell.
                   EXPECT_EQ(o.scenario.delays.at("AT+SHCONN https"), 3000ms);
               }},
        Effect{{"--replay", "s.log", "--replay-loose", "--replay-speed", "4", "--replay-strict"},
               [](const Options& o) {
                   EXPECT_EQ(o.replay_file, "s.log");
                   EXPECT_TRUE(o.scenario.replay_options.loose);
                   EXPECT_TRUE(o.scenario.replay_options.strict);
                   EXPECT_EQ(o.scenario.replay_options.speed, 4.0);
               }}));

// A command line that must be refused, with the whole message expected, so any rewording in the
// parser has to be repeated here.
struct Refusal {
    std::vector<std::string> args;
    std::string message;
};

class OptionRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(OptionRefused, SaysWhy)
{
    try {
        parse_options(GetParam().args);
        // Reached only if nothing was thrown. An exception of another type is not caught below and
        // fails the test as well.
        ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

// Near rows pin separate checks: --cmee 3 gets the list of allowed values, but -1 is already out
// of range. Some rules span options, so --flood-after alone is refused though its value is fine.
// For --registration every state but the last needs a count and the last must have none: "2,5" and
// "2x3" fail, "2x3,5" passes.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionRefused,
    ::testing::Values(
        Refusal{{"--bogus"}, "unknown option --bogus"}, Refusal{{"--link"}, "--link needs a value"},
        Refusal{{"--owner", "12"}, "--owner: expected UID:GID, got 12"},
        Refusal{{"--owner", "a:1"}, "--owner: not a whole number: a"},
        Refusal{{"--time-scale", "x"}, "--time-scale: not a number: x"},
        Refusal{{"--time-scale", "-1"}, "--time-scale: not a number: -1"},
        Refusal{{"--delay", "NOPE=1"}, "--delay: no such key: NOPE (see --list-delays)"},
        Refusal{{"--delay", "AT"}, "--delay: expected KEY=MS, got AT"},
        Refusal{{"--late", "=5"}, "--late: expected KEY=MS, got =5"},
        Refusal{{"--cmee", "3"}, "--cmee: 0, 1 or 2"}, Refusal{{"--cmee", "-1"}, "--cmee: out of range: -1"},
        Refusal{{"--split-gaps", "5"}, "--split-gaps: expected MIN-MAX"},
        Refusal{{"--rssi", "1000000001"}, "--rssi: out of range: 1000000001"},
        Refusal{{"--http-status", "99"}, "--http-status: out of range: 99"},
        Refusal{{"--flood", "0"}, "--flood: out of range: 0"},
        Refusal{{"--unanswered-at", "x"}, "--unanswered-at: not a whole number: x"},
        Refusal{{"--max-bodylen", "0"}, "--max-bodylen: out of range: 0"},
        Refusal{{"--flood-after", "1"}, "--flood-after needs --flood BYTES"},
        Refusal{{"--replay-loose"}, "--replay-loose, --replay-speed and --replay-strict need --replay FILE"},
        Refusal{{"--replay", "f", "--replay-speed", "0"}, "--replay-speed: must be more than 0"},
        Refusal{{"--body-text", "\\"}, "--body-text: a lone backslash at the end"},
        Refusal{{"--body-text", "\\x4"}, "--body-text: \\x needs two hex digits"},
        Refusal{{"--body-text", "\\q"}, "--body-text: unknown escape \\q"},
        Refusal{{"--registration", "7"},
                "--registration: no such state 7 (0 not registered, 1 home, 2 searching, 3 denied, 4 "
                "unknown, 5 roaming)"},
        Refusal{{"--registration", "2x3"},
                "--registration: the last state holds for ever: no xPOLLS on \"2x3\""},
        Refusal{{"--registration", "2,5"},
                "--registration: only the last state holds for ever: \"2\" needs xPOLLS"},
        Refusal{{"--registration", "2x0,5"}, "--registration: a step lasts one poll or more, got \"2x0\""},
        Refusal{{"--registration", "2x3,,5"},
                "--registration: expected STAT or STATxPOLLS, comma-separated (2x3,5), got \"\""},
        Refusal{{"--registration", "home"},
                "--registration: expected STAT or STATxPOLLS, comma-separated (2x3,5), got \"home\""},
        Refusal{{"--registration", "2x3x4,5"},
                "--registration: expected STAT or STATxPOLLS, comma-separated (2x3,5), got \"2x3x4\""},
        Refusal{{"--registration"}, "--registration needs a value"},
        Refusal{{"--server-ca"}, "--server-ca needs a value"},
        Refusal{{"--delay", "AT+SHCONN https"}, "--delay: expected KEY=MS, got AT+SHCONN https"},
        // In order: what comes first is refused first, and a refused option stops the rest.
        Refusal{{"--cmee", "9", "--bogus"}, "--cmee: 0, 1 or 2"},
        Refusal{{"--bogus", "-h"}, "unknown option --bogus"}));

TEST(Options, HelpAndTheDelayListEndTheLineWhereTheyStand)
{
    // -h stops the parsing, so --bogus after it is never looked at, while the option before it is
    // still parsed. The refusal table has the reverse: after --bogus, -h no longer helps.
    const auto help = parse_options({"--time-scale", "1", "-h", "--bogus"});
    ASSERT_TRUE(help.print);
    EXPECT_EQ(*help.print, talvero::sim::program::usage());
    EXPECT_EQ(parse_options({"--help"}).print, help.print);

    const auto delays = parse_options({"--list-delays", "--bogus"});
    ASSERT_TRUE(delays.print);
    std::string expected;
    // Built from the default table in its own order, one KEY=MS per line, which is the form
    // --delay takes.
    for (const auto& [key, ms] : talvero::sim::default_delays())
        expected += key + "=" + std::to_string(ms.count()) + "\n";
    EXPECT_EQ(*delays.print, expected);

    // The module's own CA, for the program's CA dialog: the committed file, byte for byte.
    const auto ca = parse_options({"--print-server-ca", "--bogus"});
    ASSERT_TRUE(ca.print);
    EXPECT_EQ(*ca.print, std::string(talvero::sim::test_ca_pem()));
    std::ifstream file(TALVERO_TEST_CA, std::ios::binary);
    // Without this stop a missing file would read as an empty string and show up as a puzzling
    // mismatch of the certificate.
    ASSERT_TRUE(file) << TALVERO_TEST_CA;
    EXPECT_EQ(*ca.print, std::string(std::istreambuf_iterator<char>(file), {}));
}

// Every option --help shows is one the parser takes, shown once, its help in one column.
TEST(Options, HelpShowsEachOptionOnceAndEachShownOptionIsTaken)
{
    const std::string help = talvero::sim::program::usage();
    // rfind with position 0 can match only at the start, so this tests a prefix without searching
    // the rest of the text.
    EXPECT_EQ(help.rfind("Usage: talvero-modem-sim [options]\n", 0), 0u);
    // Which behaviours come from the manual and which from captures stays said.
    EXPECT_NE(help.find("Options marked (manual) or (capture)"), std::string::npos);
    std::istringstream lines(help);
    std::set<std::string> shown;
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 91u) << line;
        // An option's line starts with two spaces and a dash; headings and continued help text are
        // skipped, though their width was checked above.
        if (line.rfind("  -", 0) != 0) continue;
        ++count;
        // Index 24 must be blank, so a name with its value ends before it and the help text starts
        // after it. Lines of 25 characters or fewer have no help text there to check.
        EXPECT_EQ(line.size() > 25 ? line[24] : ' ', ' ') << line;
        std::istringstream words(line.substr(0, 25));
        std::string name;
        words >> name;
        // The pair is counted once, under its long name.
        if (name.back() == ',') words >> name;  // "-h, --help"
        EXPECT_TRUE(shown.insert(name).second) << name << " shown twice";
        try {
            // Every option is offered "1", whether or not it takes a value. Only "unknown option"
            // with its own name counts against it: --split-gaps 1 is refused for its form, which
            // still proves that the parser knows it.
            parse_options({name, "1"});
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()), "unknown option " + name);
        }
    }
    EXPECT_EQ(count, 51u);  // every option there is: one more, and this grows with it
    // The two leading spaces keep "--server-ca" from matching inside "--print-server-ca", and the
    // trailing one makes the name end there.
    for (const char* name : {"  --registration STEPS ", "  --server-ca FILE ", "  --print-server-ca "}) {
        const auto at = help.find(name);
        EXPECT_NE(at, std::string::npos) << name;
        // If the name was not found, at + 1 wraps round to 0 and the second search finds nothing
        // either, so only the check above fails.
        EXPECT_EQ(help.find(name, at + 1), std::string::npos) << name << " shown twice";
    }
    // The HTTPS behaviours say where they come from, and where the default CA is.
    for (const char* said :
         {"HTTPS, from the manual and the captures", "tools/modem/data/test-ca.pem",
          "The \"sni\" keyword counts in lower case only", "AT+CFSINIT while open is ERROR"})
        EXPECT_NE(help.find(said), std::string::npos) << said;
}

}  // namespace
