#pragma once
// What the simulated module is told to be: its timings, how it answers, what it sends of its
// own accord, and a recording to replay. The defaults play the module as the AT manual and
// public captures show it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/modem/flash.h"
#include "tools/modem/replay/player.h"

namespace talvero::sim {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Delay table keys: the command each delay belongs to, plus a few for the module's later
// unsolicited lines. default_delays() gives all of them with their usual values.
std::map<std::string, Millis> default_delays();

// A body that trips line-based readers: it holds CR LF, an "OK" line, "+" lines and UTF-8.
std::string default_body();

// A body of exactly size bytes: numbered text lines, the last one cut where size ends.
std::string sized_body(std::size_t size);

// Unsolicited lines the module may send on its own (without their CR LF framing).
std::vector<std::string> default_urcs();

// A line of bytes that are not valid UTF-8 (framed as a line of junk).
std::string default_junk();

// One step of the network registration: the state AT+CEREG?, AT+CGREG? and AT+CREG? show
// (0 not registered, 1 home, 2 searching, 3 denied, 4 unknown, 5 roaming) for `polls`
// polls; 0 polls: for ever (the last step only).
struct RegistrationStep {
    int stat = 1;
    int polls = 0;
    bool operator==(const RegistrationStep&) const = default;
};

// "2x3,5": searching for three polls, then roaming; "3": denied for ever. Throws
// std::invalid_argument saying what is wrong.
std::vector<RegistrationStep> parse_registration(std::string_view text);

// The server's CA by default (DER): the module's own test CA (test_ca_pem()).
const std::string& default_server_ca();

// Lines the module answers late or not at all, matched by the start of the command line
// (case-insensitive, leading and trailing white space ignored).
struct CommandOverride {
    std::string prefix;
    Millis delay{0};     // replaces the usual delay before the answer
    bool never = false;  // no answer at all; the module goes on with the next line
};

struct Scenario {
    // The module's own timings: the time from a command line to its final result, and from
    // there to a later unsolicited line, by key. time_scale multiplies them all (0.01 runs a
    // session 100 times faster). The scenario's own durations (overrides, split gaps,
    // urc_idle_period, hang_up_after) are chosen against the program's time-outs and are
    // taken as they are.
    double time_scale = 1.0;
    std::map<std::string, Millis> delays = default_delays();
    std::vector<CommandOverride> overrides;

    // Nothing at all is written: no echo, no answers, no unsolicited lines.
    bool silent = false;
    // Auto-baud start, the manual's factory setting: not yet synced to the line rate, the
    // first N "AT" lines (and anything before them) get neither echo nor answer. Read at
    // start().
    int unanswered_ats = 0;
    // AT+CMEE value at power-up. Read at start().
    int cmee = 0;

    // "+CSQ: 99,99" for the first N AT+CSQ, then rssi; the module registers (and attaches)
    // when the signal shows. AT+CGATT=1 while still searching also completes the search.
    int no_signal_polls = 0;
    int rssi = 15;
    // What the registration queries show, poll by poll, once the signal is there (searching,
    // 2, before); empty: registered (home) at once. A poll: the three queries report one
    // state, and a query of one already answered in this poll starts the next. AT+CGATT=1
    // completes a search (to the next registered step) and fails where none follows.
    std::vector<RegistrationStep> registration;

    // The context comes up on the N-th AT+CGACT=1,1 (the tries before fail); 0 = never.
    int cgact_success_try = 1;
    std::string ip_address = "10.52.204.103";
    // The HTTP stack runs on the app network (AT+CNACT=0,1), and AT+SHCONN is refused while
    // it is down, as every capture and documented flow implies: a context brought up with
    // AT+CGACT does not count. A module woken from sleep was attached with an address and
    // still had it down. True: the module starts with it up (once attached). Read at start().
    bool app_network_up = false;
    // AT+CNACT=0,1 answers OK, then "+APP PDP: 0,DEACTIVE": the network refused it.
    bool app_network_fails = false;

    int max_url_length = 64;
    int max_bodylen = 4096;  // the manual's V1.05 range; older firmware takes at most 1024
    int max_headerlen = 350;
    bool shconn_fails = false;  // after the "AT+SHCONN fail" delay
    bool shreq_fails = false;   // AT+SHREQ answers ERROR
    // The request's "+SHREQ:" result line in the same write as its OK, as from a server that
    // answers at once. Otherwise it comes the "+SHREQ" delay after the OK, as on a real
    // network, and a read sent before it is refused.
    bool shreq_result_with_ok = false;
    int http_status = 200;
    // HTTPS: the server's CA certificate (DER). AT+SHCONN to an https:// URL connects when
    // AT+SHSSL named a CA list converted from a file holding this certificate, the clock reads
    // a time within its validity (unless "ignorertctime" is set) and the context's SNI names
    // the URL's host; or when AT+SHSSL named no CA at all, as firmware checks nothing then.
    std::string server_ca = default_server_ca();
    std::string body = default_body();
    bool shread_trailing_crlf = true;  // CR LF after the body bytes of AT+SHREAD
    // A read sent sooner than this after the request's result is refused (+CME ERROR: 3 with
    // AT+CMEE=1): "1-2 s (or at least 800 ms) delay before AT+SHREAD (after SHREQ) is
    // critical" (a SIM7080G user). Chosen against the program's pauses: not scaled. 0 = off.
    Millis read_settle{0};

    // Write each answer and unsolicited line in 2-4 pieces with gaps between them.
    // The gaps are wire gaps and are not scaled by time_scale.
    bool split_writes = false;
    Millis split_gap_min{5};
    Millis split_gap_max{50};

    // Unsolicited lines, used in turn. They are words on the wire only: the module's state
    // does not follow them (an injected RDY is no reboot, +APP PDP: 0,DEACTIVE drops nothing).
    std::vector<std::string> urcs = default_urcs();
    Millis urc_idle_period{0};     // while idle, one line every period; 0 = off
    int urc_after_echo_every = 0;  // every N-th command, one line between echo and answer
    int junk_every = 0;            // every N-th command, junk before its answer
    std::string junk = default_junk();

    // Close the master side this long after start(), as when the cable is pulled; 0 = off.
    Millis hang_up_after{0};
    // ... or when a command line beginning with this arrives (matched as overrides are;
    // empty = never): lets a test pull the cable from the program's side, where it cannot
    // signal the module (a Windows program under Wine).
    std::string hang_up_on;

    std::uint64_t seed = 1;  // for split points and gaps

    // The module's flash: files and converted CA lists outlive a power cycle. Copies of a
    // scenario share it, so a module plugged in again from the same scenario still has them.
    std::shared_ptr<Flash> flash = std::make_shared<Flash>();

    // A recorded session to play instead of the usual answers (tools/modem/replay/); the usual
    // module takes over where it ends, unless replay_options.strict. Read at start().
    std::shared_ptr<const Recording> replay;
    ReplayOptions replay_options;
};

// The strictest firmware the captures show: AT+SHCONF="BODYLEN" at most 1024 (refused on
// SIM7000E firmware; a driver library's maximum for the SIM7070G), and a read refused within
// a second of the request's result. The default scenario already plays what the manual and
// the captures state: the app network down until AT+CNACT=0,1, a slow AT+SHCONN, the read's
// data a moment after its OK, a read longer than the body or before the request's result
// refused, unknown commands (AT+SHINIT) and AT+SHDISC without a connection answered ERROR,
// cid 2 "ims" defined by the module.
Scenario strict_firmware(Scenario scenario = {});

}  // namespace talvero::sim
