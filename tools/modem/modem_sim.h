#pragma once
// A simulated SIMCom SIM7070G on a pseudo-terminal, for tests, benchmarks and for trying
// the program without the hardware. POSIX only, no Qt.
//
// The module runs on its own thread. It reads command lines from the master side of the
// pty and answers them with the module's framing and timing; the program opens the slave
// side (device_path(), or the /dev link) like any serial port.
//
// Threads: every public member may be called from any thread once start() has returned.
// Scenario changes take effect from the next command line (timers already running keep the
// values they were started with). The record is copied out under a lock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct ReceivedLine {
    std::string text;              // as received, without its CR (backspaces applied)
    Clock::time_point first_byte;  // arrival of its first byte (of the CR for an empty line)
    Clock::time_point end;         // arrival of its CR
};

struct FinalResult {
    std::string text;           // "OK", "ERROR" or "+CME ERROR: ..."
    std::size_t line = 0;       // index in Record::lines of the command it answers
    Clock::time_point written;  // just after its last byte was written
};

// A line the module sent of its own accord: the later result of a command (+SHREQ, +APP PDP)
// or an injected unsolicited line.
struct UnsolicitedLine {
    std::string text;           // without its CR LF framing
    Clock::time_point written;  // just after its last byte was written
};

struct Record {
    std::vector<ReceivedLine> lines;
    std::vector<FinalResult> results;
    std::vector<UnsolicitedLine> unsolicited;
    std::uint64_t bytes_written = 0;  // everything the module has written so far
    bool hung_up = false;
};

// Exactly what flood() sends.
struct FloodSummary {
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;  // checksum() of the bytes
};

// FNV-1a, 64 bits.
std::uint64_t checksum(std::string_view bytes);

// Deterministic mix of CR LF lines, valid multi-byte UTF-8 and ill-formed sequences.
std::string flood_payload(std::size_t size, std::uint64_t seed);

// Who the simulated device belongs to.
struct DeviceOwner {
    unsigned uid = 0;
    unsigned gid = 0;
};

class ModemSim {
public:
    explicit ModemSim(Scenario scenario = {});
    ~ModemSim();
    ModemSim(const ModemSim&) = delete;
    ModemSim& operator=(const ModemSim&) = delete;

    // Opens the pty and starts the module. Throws std::system_error when no pty can be had.
    // With a link path, also publishes a symbolic link there to the slave; a failure to do
    // so is not fatal (see link_error()). An existing link whose target is gone is replaced.
    // With an owner, the slave is handed to that user (mode 0600), so that a module started
    // by root for its /dev link can be opened by the user who asked for it; a failure to do
    // so throws.
    void start(const std::string& link_path = {}, std::optional<DeviceOwner> owner = {});

    // Stops the module, closes the pty and removes the link. Immediate; idempotent.
    void stop();

    std::string device_path() const;  // e.g. /dev/pts/7
    std::string link_path() const;    // empty when no link was made
    std::string link_error() const;   // why the link was not made, if it was asked for

    // Closes the master side now; the slave then reads EIO and polls POLLHUP.
    void hang_up();
    bool hung_up() const;

    // Queues bytes for the wire, after whatever is already queued.
    void send_raw(std::string bytes);

    // Queues flood_payload(size, seed) for the wire, written as fast as the pty takes it.
    FloodSummary flood(std::size_t size, std::uint64_t seed = 1);

    Scenario scenario() const;
    void update(const std::function<void(Scenario&)>& change);

    Record record() const;
    // Waits until pred holds for the record (pred runs under the record's lock: keep it
    // short) or the time-out passes; returns whether it held.
    bool wait_until(const std::function<bool(const Record&)>& pred, Millis timeout) const;
    bool wait_for_lines(std::size_t count, Millis timeout) const;
    bool wait_for_line(std::string_view text, Millis timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace talvero::sim
