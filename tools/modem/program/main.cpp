// talvero-modem-sim: a simulated SIM7070G on a pseudo-terminal, to run the program
// without the hardware. Prints the device to open, runs until Ctrl-C.

#include <grp.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tools/modem/modem_sim.h"
#include "tools/modem/read_file.h"

namespace {

using talvero::sim::Clock;
using talvero::sim::Millis;
using talvero::sim::Scenario;

constexpr const char* kUsage = R"(Usage: talvero-modem-sim [options]

Plays a SIMCom SIM7070G on a pseudo-terminal. Prints the device to open (and the link
made for it), then runs until Ctrl-C. SIGUSR1 pulls the cable (closes the pty); SIGUSR2
starts a flood (see --flood).

Where it appears
  --link PATH            publish the module as PATH too (default /dev/ttyTALVERO0)
  --no-link              only the /dev/pts device
  --owner UID:GID        hand the device (and the --log file) to this user: run by root
                         for the /dev link, the module is still the invoking user's
                         (run through sudo, the user who ran sudo is the default)
  --no-replug            after a hang-up, exit instead of plugging in a fresh module
  --log FILE             append what was received and answered, with times, to FILE
                         at the end of each session

Timing
  --time-scale F         multiply the module's own timings by F (0.01: 100x faster)
  --delay KEY=MS         the module's time for KEY (repeatable; see --list-delays)
  --list-delays          print the keys and their usual times, and exit
  --late PREFIX=MS       answer lines beginning with PREFIX after MS (not scaled)
  --never PREFIX         never answer lines beginning with PREFIX

The default is the module as SIMCom's AT manual (V1.05) states it and as public captures
of real SIM7070G/SIM7080G sessions show it, never more forgiving. From the manual: echo on
until ATE0; a read longer than the body held, or sent before the request's result,
answered ERROR; more than 2048 bytes read as several "+SHREAD: <n>" lines; unknown
commands such as AT+SHINIT, and AT+SHDISC without a connection, answered ERROR; AT+CGACT?
listing cid 2 ("ims") too; BODYLEN up to 4096. From the captures: the app network down at
power-up, and AT+SHCONN answered ERROR until AT+CNACT=0,1 has brought it up (OK, then
"+APP PDP: 0,ACTIVE" about a second later; ERROR when it is already up); AT+CNACT? listing
its four contexts; AT+SHCONN taking 2 s; the read's "+SHREAD: <n>", data and CR LF a
separate write 80 ms after its OK. Options marked (manual) or (capture) play another
behaviour their source shows.

Line behaviour
  --silent               write nothing at all
  --autobaud N           (manual) an auto-baud start: the first N "AT" lines get no
                         answer at all, not even their echo (also --unanswered-at N)
  --cmee N               AT+CMEE at power-up: 0 ERROR, 1 codes, 2 texts (default 0)
  --split                write answers in 2-4 pieces with gaps
  --split-gaps MIN-MAX   the gaps in ms (default 5-50)
  --urc LINE             an unsolicited line to use (repeatable; replaces the usual set)
  --urc-idle MS          one unsolicited line every MS while idle
  --urc-after-echo N     every N-th command, an unsolicited line between echo and answer
  --junk-every N         every N-th command, a line of ill-formed UTF-8 before its answer
  --hang-up-after S      pull the cable S seconds after start
  --hang-up-on PREFIX    pull the cable when a line beginning with PREFIX arrives
  --flood BYTES          on SIGUSR2, push BYTES of mixed valid and ill-formed UTF-8
  --flood-after S        ... or S seconds after start
  --seed N               seed for split points, gaps and the flood (default 1)

Network and HTTP
  --no-signal N          "+CSQ: 99,99" for the first N AT+CSQ (not registered until then)
  --rssi N               the signal value after that (default 15)
  --cgact-success N      the context comes up on the N-th AT+CGACT=1,1 (default 1; 0 never)
  --app-network-up       start with the app network (AT+CNACT's context 0) up, as after
                         an earlier AT+CNACT=0,1
  --app-network-fail     AT+CNACT=0,1 answers OK, then "+APP PDP: 0,DEACTIVE"
  --ip ADDR              the address given to the context (default 10.52.204.103)
  --bodylen-max N        (capture) refuse a larger AT+SHCONF="BODYLEN" with a CME error
                         (default 4096, the manual's; SIM7000E firmware took 64, refused
                         1024; also --max-bodylen N)
  --read-settle MS       (capture) refuse a read sent sooner than MS after the request's
                         result with +CME ERROR: 3 (a SIM7080G user: 0.8-2 s)
  --strict-firmware      the strictest firmware the captures show: --bodylen-max 1024 and
                         --read-settle 1000 (later options still count)
  --shconn-ms N          (capture) AT+SHCONN succeeds after N ms (default 2000; 7 s seen on
                         HTTPS)
  --shconn-fail-ms N     (capture) AT+SHCONN fails after N ms (25400 seen on a SIM7000E)
  --shconn-fail          AT+SHCONN fails (after the "AT+SHCONN fail" delay, 25 s)
  --shreq-fail           AT+SHREQ answers ERROR
  --shreq-at-once        the +SHREQ: result comes with the request's OK (default: the
                         "+SHREQ" delay after it, and a read sent before it gets ERROR)
  --http-status N        status in +SHREQ (default 200)
  --body-file FILE       the response body (default: a text with CR LF, OK and + lines)
  --body-text TEXT       the response body, with \r, \n, \t, \\ and \xHH taken as the
                         bytes they stand for
  --body-size N          a response body of N bytes of numbered text lines (0: empty)
  --no-shread-crlf       no CR LF after the body bytes of AT+SHREAD

Replaying a recorded session
  --replay FILE          play the module's side of FILE: a log copied from the window
                         ("[YYYY-MM-DD HH:MM:SS] [KIND] text"), or a transcript (lines
                         starting with AT are the host's, other lines the module's, "# wait
                         N" pauses N seconds, other "#" lines are comments). A command that
                         is not the recorded one gets ERROR; after the last one the module
                         answers as usual
  --replay-loose         any command takes the next recorded answer
  --replay-speed F       play the recorded times F times faster (default 1)
  --replay-strict        after the recording, answer nothing

  -h, --help             this text
)";

[[noreturn]] void fail(const std::string& message)
{
    std::cerr << "talvero-modem-sim: " << message << "\n(see --help)\n";
    std::exit(2);
}

long long to_integer(std::string_view text, std::string_view option)
{
    long long v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || ptr != text.data() + text.size() || text.empty())
        fail(std::string(option) + ": not a whole number: " + std::string(text));
    return v;
}

int to_int(std::string_view text, std::string_view option, int lo)
{
    const long long v = to_integer(text, option);
    if (v < lo || v > 1'000'000'000) fail(std::string(option) + ": out of range: " + std::string(text));
    return static_cast<int>(v);
}

double to_double(const std::string& text, std::string_view option)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(v >= 0)) fail(std::string(option) + ": not a number: " + text);
    return v;
}

Millis seconds(const std::string& text, std::string_view option)
{
    return Millis(static_cast<long long>(to_double(text, option) * 1000.0));
}

// "KEY=MS", split at the last '=' since keys and prefixes hold '=' themselves.
std::pair<std::string, Millis> key_and_ms(const std::string& text, std::string_view option)
{
    const auto eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0) fail(std::string(option) + ": expected KEY=MS, got " + text);
    return {text.substr(0, eq), Millis(to_int(std::string_view(text).substr(eq + 1), option, 0))};
}

// A file the module cannot have is the operator's to mend, not a usage error: one line
// naming it and why, and nothing started.
std::string read_file(const std::string& path)
{
    std::string why;
    auto text = talvero::sim::read_whole_file(path, why);
    if (!text) {
        std::cerr << "talvero-modem-sim: " << why << "\n";
        std::exit(2);
    }
    return std::move(*text);
}

// A body typed on the command line: \r, \n, \t, \\ and \xHH stand for their bytes.
std::string unescape(const std::string& text, std::string_view option)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) fail(std::string(option) + ": a lone backslash at the end");
        switch (text[i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            unsigned v = 0;
            const char* first = text.data() + i + 1;
            const auto [ptr, ec] =
                std::from_chars(first, first + std::min<std::size_t>(2, text.size() - i - 1), v, 16);
            if (ec != std::errc{} || ptr != first + 2)
                fail(std::string(option) + ": \\x needs two hex digits");
            out += static_cast<char>(v);
            i += 2;
            break;
        }
        default: fail(std::string(option) + ": unknown escape \\" + std::string(1, text[i]));
        }
    }
    return out;
}

struct Options {
    Scenario scenario;
    std::string link = "/dev/ttyTALVERO0";
    bool replug = true;
    std::string log;
    std::optional<talvero::sim::DeviceOwner> owner;
    std::string body_file;
    std::optional<std::size_t> body_size;
    std::optional<std::string> body_text;
    std::size_t flood_bytes = 0;
    Millis flood_after{0};
    std::string replay_file;
    bool replay_tuned = false;  // a --replay-* option was given
};

Options parse(int argc, char** argv)
{
    Options o;
    Scenario& sc = o.scenario;
    std::vector<std::string> urcs;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(opt + " needs a value");
            return argv[++i];
        };
        if (opt == "-h" || opt == "--help") {
            std::cout << kUsage;
            std::exit(0);
        } else if (opt == "--list-delays") {
            for (const auto& [key, ms] : talvero::sim::default_delays())
                std::cout << key << "=" << ms.count() << "\n";
            std::exit(0);
        } else if (opt == "--link") {
            o.link = value();
        } else if (opt == "--no-link") {
            o.link.clear();
        } else if (opt == "--owner") {
            const std::string v = value();
            const auto colon = v.find(':');
            if (colon == std::string::npos) fail("--owner: expected UID:GID, got " + v);
            o.owner = talvero::sim::DeviceOwner{
                static_cast<unsigned>(to_int(std::string_view(v).substr(0, colon), opt, 0)),
                static_cast<unsigned>(to_int(std::string_view(v).substr(colon + 1), opt, 0))};
        } else if (opt == "--no-replug") {
            o.replug = false;
        } else if (opt == "--log") {
            o.log = value();
        } else if (opt == "--time-scale") {
            sc.time_scale = to_double(value(), opt);
        } else if (opt == "--delay") {
            auto [key, ms] = key_and_ms(value(), opt);
            if (!sc.delays.count(key)) fail("--delay: no such key: " + key + " (see --list-delays)");
            sc.delays[key] = ms;
        } else if (opt == "--late") {
            auto [prefix, ms] = key_and_ms(value(), opt);
            sc.overrides.push_back({prefix, ms, false});
        } else if (opt == "--never") {
            sc.overrides.push_back({value(), Millis(0), true});
        } else if (opt == "--silent") {
            sc.silent = true;
        } else if (opt == "--unanswered-at" || opt == "--autobaud") {
            sc.unanswered_ats = to_int(value(), opt, 0);
        } else if (opt == "--cmee") {
            sc.cmee = to_int(value(), opt, 0);
            if (sc.cmee > 2) fail("--cmee: 0, 1 or 2");
        } else if (opt == "--split") {
            sc.split_writes = true;
        } else if (opt == "--split-gaps") {
            const std::string v = value();
            const auto dash = v.find('-');
            if (dash == std::string::npos) fail("--split-gaps: expected MIN-MAX");
            sc.split_gap_min = Millis(to_int(std::string_view(v).substr(0, dash), opt, 0));
            sc.split_gap_max = Millis(to_int(std::string_view(v).substr(dash + 1), opt, 0));
            sc.split_writes = true;
        } else if (opt == "--urc") {
            urcs.push_back(value());
        } else if (opt == "--urc-idle") {
            sc.urc_idle_period = Millis(to_int(value(), opt, 0));
        } else if (opt == "--urc-after-echo") {
            sc.urc_after_echo_every = to_int(value(), opt, 0);
        } else if (opt == "--junk-every") {
            sc.junk_every = to_int(value(), opt, 0);
        } else if (opt == "--hang-up-after") {
            sc.hang_up_after = seconds(value(), opt);
        } else if (opt == "--hang-up-on") {
            sc.hang_up_on = value();
        } else if (opt == "--flood") {
            o.flood_bytes = static_cast<std::size_t>(to_int(value(), opt, 1));
        } else if (opt == "--flood-after") {
            o.flood_after = seconds(value(), opt);
        } else if (opt == "--seed") {
            sc.seed = static_cast<std::uint64_t>(to_integer(value(), opt));
        } else if (opt == "--no-signal") {
            sc.no_signal_polls = to_int(value(), opt, 0);
        } else if (opt == "--rssi") {
            sc.rssi = to_int(value(), opt, 0);
        } else if (opt == "--cgact-success") {
            sc.cgact_success_try = to_int(value(), opt, 0);
        } else if (opt == "--app-network-up") {
            sc.app_network_up = true;
        } else if (opt == "--app-network-fail") {
            sc.app_network_fails = true;
        } else if (opt == "--ip") {
            sc.ip_address = value();
        } else if (opt == "--max-bodylen" || opt == "--bodylen-max") {
            sc.max_bodylen = to_int(value(), opt, 1);
        } else if (opt == "--read-settle") {
            sc.read_settle = Millis(to_int(value(), opt, 0));
        } else if (opt == "--shconn-ms") {
            sc.delays["AT+SHCONN"] = Millis(to_int(value(), opt, 0));
        } else if (opt == "--shconn-fail-ms") {
            sc.delays["AT+SHCONN fail"] = Millis(to_int(value(), opt, 0));
            sc.shconn_fails = true;
        } else if (opt == "--shconn-fail") {
            sc.shconn_fails = true;
        } else if (opt == "--shreq-fail") {
            sc.shreq_fails = true;
        } else if (opt == "--shreq-at-once") {
            sc.shreq_result_with_ok = true;
        } else if (opt == "--strict-firmware") {
            sc = talvero::sim::strict_firmware(sc);
        } else if (opt == "--http-status") {
            sc.http_status = to_int(value(), opt, 100);
        } else if (opt == "--body-file") {
            o.body_file = value();
            o.body_size.reset();
            o.body_text.reset();
        } else if (opt == "--body-size") {
            o.body_size = static_cast<std::size_t>(to_int(value(), opt, 0));
            o.body_file.clear();
            o.body_text.reset();
        } else if (opt == "--body-text") {
            o.body_text = unescape(value(), opt);
            o.body_file.clear();
            o.body_size.reset();
        } else if (opt == "--no-shread-crlf") {
            sc.shread_trailing_crlf = false;
        } else if (opt == "--replay") {
            o.replay_file = value();
        } else if (opt == "--replay-loose") {
            sc.replay_options.loose = o.replay_tuned = true;
        } else if (opt == "--replay-strict") {
            sc.replay_options.strict = o.replay_tuned = true;
        } else if (opt == "--replay-speed") {
            sc.replay_options.speed = to_double(value(), opt);
            if (sc.replay_options.speed <= 0) fail("--replay-speed: must be more than 0");
            o.replay_tuned = true;
        } else {
            fail("unknown option " + opt);
        }
    }
    if (!urcs.empty()) sc.urcs = std::move(urcs);
    if (o.flood_after.count() > 0 && o.flood_bytes == 0) fail("--flood-after needs --flood BYTES");
    if (o.replay_tuned && o.replay_file.empty())
        fail("--replay-loose, --replay-speed and --replay-strict need --replay FILE");
    return o;
}

// Printable, with anything else as \xNN, in quotes.
std::string quoted(std::string_view s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out + "\"";
}

// The record in time order: a received line at its CR, a final result when written.
void write_log(const std::string& path, int session, const talvero::sim::ModemSim& sim,
               Clock::time_point origin)
{
    std::ofstream log(path, std::ios::app);
    if (!log) {
        std::cerr << "talvero-modem-sim: cannot write " << path << "\n";
        return;
    }
    auto ms = [&](Clock::time_point t) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3f", std::chrono::duration<double, std::milli>(t - origin).count());
        return std::string(buf);
    };
    struct Entry {
        Clock::time_point t;
        std::string text;
    };
    const talvero::sim::Record rec = sim.record();
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < rec.lines.size(); ++i) {
        const auto& l = rec.lines[i];
        entries.push_back({l.end, ms(l.end) + "\tline\t#" + std::to_string(i) + "\tfirst " +
                                      ms(l.first_byte) + "\t" + quoted(l.text)});
    }
    for (const auto& r : rec.results)
        entries.push_back(
            {r.written, ms(r.written) + "\tresult\t#" + std::to_string(r.line) + "\t" + quoted(r.text)});
    for (const auto& u : rec.unsolicited)
        entries.push_back({u.written, ms(u.written) + "\tunsolicited\t" + quoted(u.text)});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.t < b.t; });
    log << "# session " << session << " on " << sim.device_path()
        << "; ms from the program's start (steady clock); " << rec.bytes_written << " bytes written"
        << (rec.hung_up ? "; hung up" : "") << "\n";
    for (const auto& e : entries) log << e.text << "\n";
}

// Run by root on behalf of a user (--owner), the module opens its files as that user, on
// this thread: a sudo rule that allows only this program must not let its options read or
// write any file. Only the /dev link is made as root.
class AsOwner {
public:
    explicit AsOwner(const std::optional<talvero::sim::DeviceOwner>& owner)
        : active_(owner && ::geteuid() == 0)
    {
        if (!active_) return;
        const gid_t gid = owner->gid;
        if (::setgroups(1, &gid) != 0) fail("--owner: cannot take the user's groups");
        ::setfsgid(owner->gid);
        ::setfsuid(owner->uid);
        if (static_cast<unsigned>(::setfsuid(static_cast<uid_t>(-1))) != owner->uid)
            fail("--owner: cannot act as the user");
    }
    ~AsOwner()
    {
        if (!active_) return;
        ::setfsuid(0);
        ::setfsgid(0);
        const gid_t root = 0;
        ::setgroups(1, &root);
    }
    AsOwner(const AsOwner&) = delete;
    AsOwner& operator=(const AsOwner&) = delete;

private:
    bool active_;
};

}  // namespace

// Run through sudo by an ordinary user, the module is that user's, as with --owner: the
// window they run can open it.
std::optional<talvero::sim::DeviceOwner> sudo_user()
{
    const char* uid = std::getenv("SUDO_UID");
    const char* gid = std::getenv("SUDO_GID");
    if (!uid || !gid) return std::nullopt;
    unsigned u = 0, g = 0;
    const std::string_view us(uid), gs(gid);
    if (std::from_chars(us.data(), us.data() + us.size(), u).ptr != us.data() + us.size() || us.empty() ||
        std::from_chars(gs.data(), gs.data() + gs.size(), g).ptr != gs.data() + gs.size() || gs.empty() ||
        u == 0)
        return std::nullopt;
    return talvero::sim::DeviceOwner{u, g};
}

// The command line again, quoted for a shell where it needs it.
std::string command_line(int argc, char** argv)
{
    std::string out;
    for (int i = 0; i < argc; ++i) {
        const std::string_view a(argv[i]);
        if (i) out += ' ';
        if (!a.empty() && a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                              "-_./:=+,@%") == std::string_view::npos) {
            out += a;
            continue;
        }
        out += '\'';
        for (char c : a) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out += '\'';
    }
    return out;
}

// Tells the operator, once, what to pick in the window, or why the window will not list
// the module and what to run instead.
void say_where_to_connect(const talvero::sim::ModemSim& sim, const Options& opts, int argc, char** argv)
{
    const std::string me = "talvero-modem-sim: ";
    const std::string& link = sim.link_path();
    const bool listed =
        !link.empty() && link.rfind("/dev/tty", 0) == 0 && link.find('/', 5) == std::string::npos;
    if (listed) {
        std::cerr << me << "in the window, pick " << link
                  << " under Serial Port (press Refresh Ports first if the window was open already), then "
                     "press Connect\n";
        if (::geteuid() == 0 && !opts.owner)
            std::cerr << me
                      << "the device is root's: a window run by another user cannot open it; for that, "
                         "run the module through sudo from that user's account, or give --owner UID:GID\n";
    } else if (!link.empty()) {
        std::cerr << me << "the window lists only links in /dev named tty..., not " << link << "; open "
                  << sim.device_path() << " with a program that takes a device's path\n";
    } else if (opts.link.empty()) {
        std::cerr << me
                  << "with --no-link the window cannot list the module (it lists only ports in /dev); "
                     "open "
                  << sim.device_path() << " with a program that takes a device's path\n";
    } else if (::geteuid() != 0 && opts.link.rfind("/dev/", 0) == 0) {
        std::cerr << me
                  << "the window lists only ports in /dev, where only root may make the link: run the "
                     "module through sudo, which hands the device to you:\n  sudo "
                  << command_line(argc, argv) << "\n";
    }
}

int main(int argc, char** argv)
{
    Options opts = parse(argc, argv);
    const auto origin = Clock::now();
    if (!opts.owner && ::geteuid() == 0) opts.owner = sudo_user();
    if (opts.owner && ::geteuid() == 0 && !opts.link.empty() &&
        (opts.link.rfind("/dev/tty", 0) != 0 || opts.link.find('/', 5) != std::string::npos))
        fail(
            "--link: for another user (--owner, or run through sudo), the link must be /dev/tty<name>, where "
            "the port list looks");
    if (opts.body_size) opts.scenario.body = talvero::sim::sized_body(*opts.body_size);
    if (opts.body_text) opts.scenario.body = *opts.body_text;
    if (!opts.body_file.empty()) {
        const AsOwner as_owner(opts.owner);
        opts.scenario.body = read_file(opts.body_file);
    }
    if (!opts.replay_file.empty()) {
        // Read before anything starts: a bad recording leaves no module behind.
        const AsOwner as_owner(opts.owner);
        try {
            opts.scenario.replay = std::make_shared<const talvero::sim::Recording>(
                talvero::sim::load_recording(opts.replay_file));
        } catch (const talvero::sim::ReplayError& e) {
            std::cerr << "talvero-modem-sim: " << e.what() << "\n";
            return 2;
        }
        const auto& rec = *opts.scenario.replay;
        std::cerr << "talvero-modem-sim: replaying " << rec.exchanges.size() << " commands from "
                  << opts.replay_file
                  << (rec.form == talvero::sim::Recording::Form::log ? " (a log from the window)"
                                                                     : " (a transcript)")
                  << "\n";
    }

    // Signals are taken with sigtimedwait; blocked before any thread starts, so none of the
    // module's threads receives them.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Scenario scenario = opts.scenario;
    for (int session = 1;; ++session) {
        talvero::sim::ModemSim sim(scenario);
        try {
            sim.start(opts.link, opts.owner);
        } catch (const std::system_error& e) {
            std::cerr << "talvero-modem-sim: no pseudo-terminal: " << e.what() << "\n";
            return 1;
        }
        std::cout << "device " << sim.device_path() << "\n";
        if (!sim.link_path().empty())
            std::cout << "link " << sim.link_path() << " -> " << sim.device_path() << "\n";
        else if (!opts.link.empty())
            std::cerr << "talvero-modem-sim: no link made (" << sim.link_error() << "); open "
                      << sim.device_path() << "\n";
        std::cout << std::flush;
        if (session == 1) say_where_to_connect(sim, opts, argc, argv);

        const auto session_start = Clock::now();
        bool flood_pending = opts.flood_after.count() > 0;
        bool quit = false;
        while (!quit && !sim.hung_up()) {
            const timespec tick{0, 100'000'000};
            const int sig = sigtimedwait(&signals, nullptr, &tick);
            if (sig == SIGINT || sig == SIGTERM) {
                quit = true;
            } else if (sig == SIGUSR1) {
                sim.hang_up();
            } else if (sig == SIGUSR2 && opts.flood_bytes == 0) {
                std::cerr << "talvero-modem-sim: SIGUSR2 ignored: no --flood BYTES\n";
            } else if (sig == SIGUSR2 ||
                       (flood_pending && Clock::now() - session_start >= opts.flood_after)) {
                flood_pending = false;
                const auto f = sim.flood(opts.flood_bytes, scenario.seed);
                std::cout << "flood " << f.size << " bytes, checksum " << std::hex << f.checksum << std::dec
                          << "\n"
                          << std::flush;
            }
        }
        if (sim.hung_up()) std::cout << "hung up\n" << std::flush;
        if (!opts.log.empty()) {
            const AsOwner as_owner(opts.owner);
            write_log(opts.log, session, sim, origin);
        }
        if (quit || !opts.replug) return 0;
        sim.stop();
        // A cable pulled once; the module plugged back in is a fresh one.
        scenario.hang_up_after = Millis(0);
        const timespec pause{1, 0};
        if (const int sig = sigtimedwait(&signals, nullptr, &pause); sig == SIGINT || sig == SIGTERM)
            return 0;
    }
}
