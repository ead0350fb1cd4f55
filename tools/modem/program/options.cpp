/*
 * Turns the command line into Options, and prints the help from the same table. Each option is a
 * row holding its names, the value it takes, its help and a small function that stores the value,
 * so parsing and usage cannot disagree about what exists. parse_options looks up each argument,
 * takes the next one as the value where the row names one, and runs the row's function on a Parse.
 * Options are applied from left to right, so a later one overrides an earlier one that sets the
 * same field. What depends on several options is checked after the last of them. Mistakes leave as
 * UsageError.
 */
#include "tools/modem/program/options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "tools/modem/certificate.h"

namespace talvero::sim::program {
namespace {

using Millis = std::chrono::milliseconds;

// Does not return, which lets callers go on to use a value they have just checked without a branch
// for the failed case.
[[noreturn]] void fail(const std::string& message)
{
    throw UsageError(message);
}

// The whole text must be the number: from_chars skips no blanks and takes no plus sign, and the
// comparison of ptr with the end refuses a rest, as in 12ab. A number too large for long long sets
// ec and gets the same message. A minus sign is accepted here; callers that want none go through
// to_int.
long long to_integer(std::string_view text, std::string_view option)
{
    long long v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || ptr != text.data() + text.size() || text.empty())
        fail(std::string(option) + ": not a whole number: " + std::string(text));
    return v;
}

// Both ends are inclusive. The upper limit of 1,000,000,000 fits a 32-bit int, so the cast below
// loses nothing; the range must be checked on the long long, before it.
int to_int(std::string_view text, std::string_view option, int lo)
{
    const long long v = to_integer(text, option);
    if (v < lo || v > 1'000'000'000) fail(std::string(option) + ": out of range: " + std::string(text));
    return static_cast<int>(v);
}

// strtod stops at the first character it cannot use, so end must stand at the terminating zero:
// 0.5 and 1e-2 pass, 0.5s does not. The test is written as !(v >= 0) and not as v < 0 because it
// then refuses NaN along with negative numbers. Zero passes; an option that cannot take it checks
// for itself.
double to_double(const std::string& text, std::string_view option)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(v >= 0)) fail(std::string(option) + ": not a number: " + text);
    return v;
}

// Cut to whole milliseconds, not rounded: 2.5 gives 2500, and 0.0015 gives 1.
Millis seconds(const std::string& text, std::string_view option)
{
    return Millis(static_cast<long long>(to_double(text, option) * 1000.0));
}

// "KEY=MS", split at the last '=' since keys and prefixes hold '=' themselves.
std::pair<std::string, Millis> key_and_ms(const std::string& text, std::string_view option)
{
    // For AT+CNACT=0,1=500 the key is AT+CNACT=0,1 and the time 500 ms; a search from the front
    // would have cut the key at AT+CNACT. An empty key is refused here, an empty or negative time
    // by to_int.
    const auto eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0) fail(std::string(option) + ": expected KEY=MS, got " + text);
    return {text.substr(0, eq), Millis(to_int(std::string_view(text).substr(eq + 1), option, 0))};
}

// The parser's state: the options so far and what only the end of the line settles.
struct Parse {
    // sc is only a shorter way to write o.scenario. Being a reference, it would still point into
    // the old object after a copy of Parse, so a Parse is made once and handed on by reference. o
    // must stay declared before sc, which is bound to it.
    Options o;
    Scenario& sc = o.scenario;
    // Kept apart from the scenario's own set, so that the first --urc does not add to the usual
    // lines; the whole list replaces them at the end.
    std::vector<std::string> urcs;
    bool replay_tuned = false;  // a --replay-* option was given
    // Once set, parsing stops and this text is the program's whole output.
    std::optional<std::string> print;
};

// opt: the name as given (an alias, perhaps); value: "" for a flag.
using Apply = void (*)(Parse& p, const std::string& opt, const std::string& value);

// The strings are never null: an empty one means there is none, and the code tests the first
// character. value does two jobs, since it is shown in the help and its being non-empty makes the
// parser take the next argument. apply is a plain function pointer, so the lambdas in the table
// cannot capture anything and must work through the Parse they are given.
struct Option {
    const char* name;
    const char* alias;  // another name, or "": "-h" is shown before the name, a long one in "(also ...)"
    const char* value;  // what it takes, or "" for a flag
    const char* help;   // one paragraph, wrapped when shown
    Apply apply;
};

// Sections are shown in the table's order, and so are the options within them; for parsing the
// grouping has no effect.
struct Section {
    const char* preface;  // a paragraph shown before the heading, or ""
    const char* title;    // "" for none
    std::vector<Option> options;
};

// Printed as it stands. Only the options' help is wrapped by the program, so line breaks in this
// text and in the two prefaces below are made by hand.
constexpr const char* kIntro =
    R"(Plays a SIMCom SIM7070G on a pseudo-terminal. Prints the device to open (and the link
made for it), then runs until Ctrl-C. SIGUSR1 pulls the cable (closes the pty); SIGUSR2
starts a flood (see --flood).)";

// The preface of the section on line behaviour. It describes defaults in words only; changing a
// default elsewhere does not change this text.
constexpr const char* kDefaults =
    R"(The default is the module as SIMCom's AT manual (V1.05) states it and as public captures
of real SIM7070G/SIM7080G sessions show it, never more forgiving. From the manual: echo on
until ATE0; a read longer than the body held, or sent before the request's result,
answered ERROR; more than 2048 bytes read as several "+SHREAD: <n>" lines; unknown
commands such as AT+SHINIT, and AT+SHDISC without a connection, answered ERROR; AT+CGACT?
listing cid 2 ("ims") too; BODYLEN up to 4096. From the captures: the app network down at
power-up, and AT+SHCONN answered ERROR until AT+CNACT=0,1 has brought it up (OK, then
"+APP PDP: 0,ACTIVE" about a second later; ERROR when it is already up); AT+CNACT? listing
its four contexts; AT+SHCONN taking 2 s; the read's "+SHREAD: <n>", data and CR LF a
separate write 80 ms after its OK; the registration queries answering home (1) at once.
Options marked (manual) or (capture) play another behaviour their source shows.)";

// The delay names quoted here are keys for --delay, so they must be spelled as the scenario's
// delays have them.
constexpr const char* kHttps =
    R"(HTTPS, from the manual and the captures: AT+SHCONN to an https:// URL takes 5 s (the
"AT+SHCONN https" delay) and connects only when AT+SHSSL named a CA list that
AT+CSSLCFG="convert",2 made of a /customer/ file holding the server's CA, the clock
(AT+CCLK, 1980 until set) reads a time within that CA's validity unless "ignorertctime" is
1, and the context's SNI names the URL's host; otherwise +CME ERROR: 3 after the same time
(the "AT+SHCONN https fail" delay). The "sni" keyword counts in lower case only (a driver's
note): another spelling is answered OK and sets nothing. AT+SHSSL=1,"" connects unchecked,
as users report. The module's files (manual, chapter 9): AT+CFSWFILE works between
AT+CFSINIT and AT+CFSTERM and takes 1-10240 bytes by count after its DOWNLOAD, within its
100-10000 ms (late: ERROR, nothing written); AT+CFSINIT while open is ERROR (as drivers
find). Files, converted CAs and the clock's zone outlive a replug: the flash keeps them.)";

// Built on the first call and kept until the program ends, so pointers to its options, as find
// returns them, stay valid. The function for --help calls usage, which comes back here; by then
// the table is complete, since that function runs only after a lookup in it.
const std::vector<Section>& sections()
{
    static const std::vector<Section> table = {
        {"",
         "Where it appears",
         {
             {"--link", "", "PATH", "publish the module as PATH too (default /dev/ttyTALVERO0)",
              [](Parse& p, const std::string&, const std::string& v) { p.o.link = v; }},
             {"--no-link", "", "", "only the /dev/pts device",
              [](Parse& p, const std::string&, const std::string&) { p.o.link.clear(); }},
             {"--owner", "", "UID:GID",
              "hand the device (and the --log file) to this user: run by root for the /dev link, the module "
              "is still the invoking user's (run through sudo, the user who ran sudo is the default)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  // Both numbers are needed: 1000:1000 passes, while 1000: and :1000 fail in
                  // to_int on the empty half. Names are not looked up, so user:group is refused as
                  // not a whole number.
                  const auto colon = v.find(':');
                  if (colon == std::string::npos) fail("--owner: expected UID:GID, got " + v);
                  p.o.owner = DeviceOwner{
                      static_cast<unsigned>(to_int(std::string_view(v).substr(0, colon), opt, 0)),
                      static_cast<unsigned>(to_int(std::string_view(v).substr(colon + 1), opt, 0))};
              }},
             {"--no-replug", "", "", "after a hang-up, exit instead of plugging in a fresh module",
              [](Parse& p, const std::string&, const std::string&) { p.o.replug = false; }},
             {"--log", "", "FILE",
              "append what was received and answered, with times, to FILE at the end of each session",
              [](Parse& p, const std::string&, const std::string& v) { p.o.log = v; }},
         }},
        {"",
         "Timing",
         {
             {"--time-scale", "", "F", "multiply the module's own timings by F (0.01: 100x faster)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  // Zero is accepted, as is a factor above 1, which slows the module down.
                  p.sc.time_scale = to_double(v, opt);
              }},
             {"--delay", "", "KEY=MS", "the module's time for KEY (repeatable; see --list-delays)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  auto [key, ms] = key_and_ms(v, opt);
                  // Only keys already in the map are taken. Without this check a misspelt key
                  // would be stored and the usual time would quietly stay in force.
                  if (!p.sc.delays.count(key)) fail("--delay: no such key: " + key + " (see --list-delays)");
                  p.sc.delays[key] = ms;
              }},
             {"--list-delays", "", "", "print the keys and their usual times, and exit",
              [](Parse& p, const std::string&, const std::string&) {
                  std::ostringstream out;
                  // Lists the defaults and not the current values, so a --delay given earlier on
                  // the line does not show.
                  for (const auto& [key, ms] : default_delays()) out << key << "=" << ms.count() << "\n";
                  p.print = out.str();
              }},
             {"--late", "", "PREFIX=MS", "answer lines beginning with PREFIX after MS (not scaled)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  auto [prefix, ms] = key_and_ms(v, opt);
                  // Appended, so --late and --never can both be repeated and their entries keep
                  // the order of the command line. The last field tells the two apart: false
                  // answers late, true never answers.
                  p.sc.overrides.push_back({prefix, ms, false});
              }},
             {"--never", "", "PREFIX", "never answer lines beginning with PREFIX",
              [](Parse& p, const std::string&, const std::string& v) {
                  p.sc.overrides.push_back({v, Millis(0), true});
              }},
         }},
        {kDefaults,
         "Line behaviour",
         {
             {"--silent", "", "", "write nothing at all",
              [](Parse& p, const std::string&, const std::string&) { p.sc.silent = true; }},
             {"--autobaud", "--unanswered-at", "N",
              "(manual) an auto-baud start: the first N \"AT\" lines get no answer at all, not even their "
              "echo",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  p.sc.unanswered_ats = to_int(v, opt, 0);
              }},
             {"--cmee", "", "N", "AT+CMEE at power-up: 0 ERROR, 1 codes, 2 texts (default 0)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  p.sc.cmee = to_int(v, opt, 0);
                  // to_int has only a lower limit to set, so the upper one is checked here.
                  if (p.sc.cmee > 2) fail("--cmee: 0, 1 or 2");
              }},
             {"--split", "", "", "write answers in 2-4 pieces with gaps",
              [](Parse& p, const std::string&, const std::string&) { p.sc.split_writes = true; }},
             {"--split-gaps", "", "MIN-MAX", "the gaps in ms (default 5-50)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  // Split at the first dash: 5-50 gives 5 and 50. With a leading minus, as in
                  // -5-50, the first half is empty and to_int refuses it.
                  const auto dash = v.find('-');
                  if (dash == std::string::npos) fail("--split-gaps: expected MIN-MAX");
                  p.sc.split_gap_min = Millis(to_int(std::string_view(v).substr(0, dash), opt, 0));
                  p.sc.split_gap_max = Millis(to_int(std::string_view(v).substr(dash + 1), opt, 0));
                  // Giving the gaps turns splitting on, so --split need not be given as well.
                  p.sc.split_writes = true;
              }},
             {"--urc", "", "LINE", "an unsolicited line to use (repeatable; replaces the usual set)",
              [](Parse& p, const std::string&, const std::string& v) { p.urcs.push_back(v); }},
             {"--urc-idle", "", "MS", "one unsolicited line every MS while idle",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  p.sc.urc_idle_period = Millis(to_int(v, opt, 0));
              }},
             {"--urc-after-echo", "", "N", "every N-th command, an unsolicited line between echo and answer",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  p.sc.urc_after_echo_every = to_int(v, opt, 0);
              }},
             {"--junk-every", "", "N", "every N-th command, a line of ill-formed UTF-8 before its answer",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  p.sc.junk_every = to_int(v, opt, 0);
              }},
             {"--hang-up-after", "", "S", "pull the cable S seconds after start",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  p.sc.hang_up_after = seconds(v, opt);
              }},
             {"--hang-up-on", "", "PREFIX", "pull the cable when a line beginning with PREFIX arrives",
              [](Parse& p, const std::string&, const std::string& v) { p.sc.hang_up_on = v; }},
             {"--flood", "", "BYTES", "on SIGUSR2, push BYTES of mixed valid and ill-formed UTF-8",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  // At least 1, because flood_bytes of 0 is how the rest of the program knows that
                  // no flood was asked for.
                  p.o.flood_bytes = static_cast<std::size_t>(to_int(v, opt, 1));
              }},
             {"--flood-after", "", "S", "... or S seconds after start",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  // Whether --flood was given too is checked after the last option, so the two may
                  // come in either order.
                  p.o.flood_after = seconds(v, opt);
              }},
             {"--seed", "", "N", "seed for split points, gaps and the flood (default 1)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  // Read with to_integer and not to_int, so the seed may go beyond the limit of
                  // 1,000,000,000. A negative one wraps round: -1 becomes the largest 64-bit
                  // value.
                  p.sc.seed = static_cast<std::uint64_t>(to_integer(v, opt));
              }},
         }},
        {"",
         "Network and HTTP",
         {
             {"--no-signal", "", "N", "\"+CSQ: 99,99\" for the first N AT+CSQ (not registered until then)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  p.sc.no_signal_polls = to_int(v, opt, 0);
              }},
             {"--rssi", "", "N", "the signal value after that (default 15)",
              [](Parse& p, const std::string& opt, const std::string& v) { p.sc.rssi = to_int(v, opt, 0); }},
             {"--registration", "", "STEPS",
              "(capture) what AT+CEREG?, AT+CGREG? and AT+CREG? show, poll by poll, once the signal is "
              "there: "
              "STAT or STATxPOLLS, comma-separated, the last for ever (2x3,5: searching for three polls, "
              "then "
              "roaming; 3: denied; 0: never; default 1, home at once). The three show one state; asking one "
              "of "
              "them again starts the next poll. AT+CGATT=1 skips a search to the next registered state, and "
              "fails (+CME ERROR: 30) where none follows",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  try {
                      p.sc.registration = parse_registration(v);
                  } catch (const std::invalid_argument& e) {
                      // Turned into a UsageError, the one kind main catches; the option's name as
                      // the user typed it is put in front of the parser's reason.
                      fail(opt + ": " + e.what());
                  }
              }},
             {"--cgact-success", "", "N",
              "the context comes up on the N-th AT+CGACT=1,1 (default 1; 0 never)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  p.sc.cgact_success_try = to_int(v, opt, 0);
              }},
             {"--app-network-up", "", "",
              "start with the app network (AT+CNACT's context 0) up, as after an earlier AT+CNACT=0,1",
              [](Parse& p, const std::string&, const std::string&) { p.sc.app_network_up = true; }},
             {"--app-network-fail", "", "", "AT+CNACT=0,1 answers OK, then \"+APP PDP: 0,DEACTIVE\"",
              [](Parse& p, const std::string&, const std::string&) { p.sc.app_network_fails = true; }},
             {"--ip", "", "ADDR", "the address given to the context (default 10.52.204.103)",
              [](Parse& p, const std::string&, const std::string& v) { p.sc.ip_address = v; }},
             {"--bodylen-max", "--max-bodylen", "N",
              "(capture) refuse a larger AT+SHCONF=\"BODYLEN\" with a CME error (default 4096, the manual's; "
              "SIM7000E firmware took 64, refused 1024)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  // A limit of 0 is refused; any value from 1 up replaces the default, and a
                  // --strict-firmware further along the line sets it again.
                  p.sc.max_bodylen = to_int(v, opt, 1);
              }},
             {"--read-settle", "", "MS",
              "(capture) refuse a read sent sooner than MS after the request's result with +CME ERROR: 3 (a "
              "SIM7080G user: 0.8-2 s)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  p.sc.read_settle = Millis(to_int(v, opt, 0));
              }},
             {"--strict-firmware", "", "",
              "the strictest firmware the captures show: --bodylen-max 1024 and --read-settle 1000 (later "
              "options "
              "still count)",
              [](Parse& p, const std::string&, const std::string&) { p.sc = strict_firmware(p.sc); }},
             {"--shconn-ms", "", "N",
              "(capture) AT+SHCONN to an http:// URL succeeds after N ms (default 2000; HTTPS takes the "
              "\"AT+SHCONN https\" delay, 5000)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  // The same entry that --delay AT+SHCONN=N sets, so whichever of the two comes
                  // last counts. It changes the time alone and does not undo an earlier
                  // --shconn-fail.
                  p.sc.delays["AT+SHCONN"] = Millis(to_int(v, opt, 0));
              }},
             {"--shconn-fail-ms", "", "N", "(capture) AT+SHCONN fails after N ms (25400 seen on a SIM7000E)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  p.sc.delays["AT+SHCONN fail"] = Millis(to_int(v, opt, 0));
                  // Naming the time of the failure also asks for the failure. --shconn-fail sets
                  // this flag alone and leaves the delay as it is.
                  p.sc.shconn_fails = true;
              }},
             {"--shconn-fail", "", "", "AT+SHCONN fails (after the \"AT+SHCONN fail\" delay, 25 s)",
              [](Parse& p, const std::string&, const std::string&) { p.sc.shconn_fails = true; }},
             {"--shreq-fail", "", "", "AT+SHREQ answers ERROR",
              [](Parse& p, const std::string&, const std::string&) { p.sc.shreq_fails = true; }},
             {"--shreq-at-once", "", "",
              "the +SHREQ: result comes with the request's OK (default: the \"+SHREQ\" delay after it, and a "
              "read sent before it gets ERROR)",
              [](Parse& p, const std::string&, const std::string&) { p.sc.shreq_result_with_ok = true; }},
             {"--http-status", "", "N", "status in +SHREQ (default 200)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  // The smallest status taken is 100, so a code of one or two digits is refused.
                  p.sc.http_status = to_int(v, opt, 100);
              }},
             {"--body-file", "", "FILE", "the response body (default: a text with CR LF, OK and + lines)",
              [](Parse& p, const std::string&, const std::string& v) {
                  // The three body options exclude one another and the last one given wins, which
                  // is why each clears the other two. The file is only named here; it is opened
                  // once the whole line has been parsed.
                  p.o.body_file = v;
                  p.o.body_size.reset();
                  p.o.body_text.reset();
              }},
             {"--body-text", "", "TEXT",
              "the response body, with \\r, \\n, \\t, \\\\ and \\xHH taken as the bytes they stand for",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  // Decoded at once, so a bad escape is reported as a mistake in this option.
                  p.o.body_text = unescape_body(v, opt);
                  p.o.body_file.clear();
                  p.o.body_size.reset();
              }},
             {"--body-size", "", "N", "a response body of N bytes of numbered text lines (0: empty)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  // Held as an optional, so that 0, a body with nothing in it, differs from the
                  // option not being given.
                  p.o.body_size = static_cast<std::size_t>(to_int(v, opt, 0));
                  p.o.body_file.clear();
                  p.o.body_text.reset();
              }},
             {"--no-shread-crlf", "", "", "no CR LF after the body bytes of AT+SHREAD",
              [](Parse& p, const std::string&, const std::string&) { p.sc.shread_trailing_crlf = false; }},
         }},
        {kHttps,
         "HTTPS and the module's files",
         {
             {"--server-ca", "", "FILE",
              "the HTTPS server's CA certificate, PEM or DER (default: the module's own test CA, "
              "tools/modem/data/test-ca.pem in the source tree, as --print-server-ca writes it)",
              [](Parse& p, const std::string&, const std::string& v) { p.o.server_ca_file = v; }},
             {"--print-server-ca", "", "",
              "write the module's own test CA (PEM) to standard output, and exit: the file to give the "
              "program as its CA certificate",
              [](Parse& p, const std::string&, const std::string&) { p.print = std::string(test_ca_pem()); }},
         }},
        {"",
         "Replaying a recorded session",
         {
             {"--replay", "", "FILE",
              "play the module's side of FILE: a log copied from the window (\"[YYYY-MM-DD HH:MM:SS] [KIND] "
              "text\"), or a transcript (lines starting with AT are the host's, other lines the module's, "
              "\"# wait N\" pauses N seconds, other \"#\" lines are comments). A command that is not the "
              "recorded "
              "one gets ERROR; after the last one the module answers as usual",
              [](Parse& p, const std::string&, const std::string& v) { p.o.replay_file = v; }},
             {"--replay-loose", "", "", "any command takes the next recorded answer",
              [](Parse& p, const std::string&, const std::string&) {
                  // One assignment sets both: the playing option itself, and the note that makes
                  // parse_options insist on --replay at the end.
                  p.sc.replay_options.loose = p.replay_tuned = true;
              }},
             {"--replay-speed", "", "F", "play the recorded times F times faster (default 1)",
              [](Parse& p, const std::string& opt, const std::string& v) {
                  p.sc.replay_options.speed = to_double(v, opt);
                  // to_double lets 0 through, but a speed of 0 would leave no time at which a
                  // recorded line could be played.
                  if (p.sc.replay_options.speed <= 0) fail("--replay-speed: must be more than 0");
                  p.replay_tuned = true;
              }},
             {"--replay-strict", "", "", "after the recording, answer nothing",
              [](Parse& p, const std::string&, const std::string&) {
                  p.sc.replay_options.strict = p.replay_tuned = true;
              }},
         }},
        {"",
         "",
         {
             {"--help", "-h", "", "this text",
              [](Parse& p, const std::string&, const std::string&) { p.print = usage(); }},
         }},
    };
    return table;
}

// Also false for an empty name, so an option without an alias needs no check of its own before
// this one. -h is short, --unanswered-at is not.
bool is_short(std::string_view name)
{
    return name.size() == 2 && name[0] == '-';
}

// Names must match in full: there are no abbreviations, and --link=PATH is an unknown option. The
// test that the alias is not empty matters when an argument is itself an empty string, which would
// otherwise match the first option without an alias. Null means unknown.
const Option* find(const std::string& given)
{
    for (const Section& s : sections())
        for (const Option& o : s.options)
            if (given == o.name || (*o.alias && given == o.alias)) return &o;
    return nullptr;
}

// "  -h, --help", "  --link PATH": the name column of an option's line.
std::string shown_name(const Option& o)
{
    // The two leading blanks count towards the column that put_option fills up, so they belong to
    // the name's width.
    std::string out = "  ";
    if (is_short(o.alias)) out.append(o.alias).append(", ");
    out += o.name;
    if (*o.value) out.append(" ").append(o.value);
    return out;
}

std::string shown_help(const Option& o)
{
    // A long alias would not fit in the name column, so it goes behind the help, with the value
    // repeated: --autobaud ends in (also --unanswered-at N).
    std::string help = o.help;
    if (*o.alias && !is_short(o.alias)) {
        help.append(" (also ").append(o.alias);
        if (*o.value) help.append(" ").append(o.value);
        help += ")";
    }
    return help;
}

// Both are counted in characters from the start of the line: the help begins after 25, and a line
// is wrapped before it grows past 89.
constexpr std::size_t kHelpColumn = 25;
constexpr std::size_t kWidth = 89;

// One option's lines: its name, and its help wrapped at word boundaries in its own column.
void put_option(std::string& out, const Option& o)
{
    std::string line = shown_name(o);
    // The name is padded to column 25 but keeps at least two blanks after it. The 13 characters of
    // "  --link PATH" get 12 blanks; a name of 24 would get two and start its help one column
    // late, while its further lines still begin at 25.
    line.resize(std::max(kHelpColumn, line.size() + 2), ' ');
    std::istringstream words(shown_help(o));
    // True while the next word starts the help on its line and so needs no blank before it. It
    // also keeps the first word from being wrapped, so a name is never left alone on its line.
    bool first = true;
    for (std::string word; words >> word; first = false) {
        // The 1 is the blank before the word. With 80 characters on the line, a word of 8 makes
        // exactly 89 and stays, and one of 9 moves down. A word too long for the column is not
        // split; it gets a line of its own and runs over.
        if (!first && line.size() + 1 + word.size() > kWidth) {
            out += line + "\n";
            line.assign(kHelpColumn, ' ');
            // Holds for this word alone, since the loop's step sets it to false again; without it
            // the wrapped line would start one column too far in.
            first = true;
        }
        if (!first) line += ' ';
        line += word;
    }
    // The last line is still being filled when the words run out, so it is added here.
    out += line + "\n";
}

}  // namespace

// Empty prefaces and titles are left out with their line breaks, so the last section, which has
// neither, shows as a blank line and its option.
std::string usage()
{
    std::string out = "Usage: talvero-modem-sim [options]\n\n";
    out.append(kIntro).append("\n");
    for (const Section& s : sections()) {
        out += "\n";
        if (*s.preface) out.append(s.preface).append("\n\n");
        if (*s.title) out.append(s.title).append("\n");
        for (const Option& o : s.options) put_option(out, o);
    }
    return out;
}

// Does not print or exit by itself: the caller gets either text to print or finished options, and
// a mistake is thrown. args must not hold the program's name, which would be taken for an unknown
// option.
Parsed parse_options(const std::vector<std::string>& args)
{
    Parse p;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& opt = args[i];
        const Option* o = find(opt);
        if (!o) fail("unknown option " + opt);
        std::string value;
        if (*o->value) {
            if (i + 1 >= args.size()) fail(opt + " needs a value");
            // The next argument is taken whatever it looks like, so --link --log makes --log the
            // path. The index moves on with it, and the loop goes on after the value.
            value = args[++i];
        }
        o->apply(p, opt, value);
        // Stops at the first option that prints, so what follows it is not even looked at and the
        // checks below are skipped: --help --bogus shows the help, --bogus --help fails.
        if (p.print) return Parsed{std::move(p.o), std::move(p.print)};
    }
    // Without any --urc the scenario's usual lines stay.
    if (!p.urcs.empty()) p.sc.urcs = std::move(p.urcs);
    // These checks wait until the end because either option of a pair may come first.
    if (p.o.flood_after.count() > 0 && p.o.flood_bytes == 0) fail("--flood-after needs --flood BYTES");
    if (p.replay_tuned && p.o.replay_file.empty())
        fail("--replay-loose, --replay-speed and --replay-strict need --replay FILE");
    return Parsed{std::move(p.o), std::nullopt};
}

// Works on text as the shell hands it over, where a backslash and the letter after it are still
// two characters. What is not an escape is copied byte for byte, so UTF-8 passes unchanged.
std::string unescape_body(const std::string& text, const std::string& option)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps from the backslash to the letter that names the escape; the loop's own step then
        // moves past that letter.
        if (++i >= text.size()) fail(option + ": a lone backslash at the end");
        switch (text[i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            unsigned v = 0;
            const char* first = text.data() + i + 1;
            // At most two characters are offered, fewer at the end of the text, so the digits
            // after them stay ordinary text: \x41B gives A and then B. Comparing ptr with first +
            // 2 refuses \x4 and \x4g, where only one digit was read. A value of two digits is at
            // most 255 and fits in a byte; \x00 is allowed and does not end the body.
            const auto [ptr, ec] =
                std::from_chars(first, first + std::min<std::size_t>(2, text.size() - i - 1), v, 16);
            if (ec != std::errc{} || ptr != first + 2) fail(option + ": \\x needs two hex digits");
            out += static_cast<char>(v);
            // Goes on to the second digit, and the loop's step goes past it.
            i += 2;
            break;
        }
        // An unknown letter is an error and is not copied as it is, so a mistyped escape does not
        // end up in the body unnoticed.
        default: fail(option + ": unknown escape \\" + std::string(1, text[i]));
        }
    }
    return out;
}

}  // namespace talvero::sim::program
