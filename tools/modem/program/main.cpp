// talvero-modem-sim: a simulated SIM7070G on a pseudo-terminal, to run the program
// without the hardware. Prints the device to open, runs until Ctrl-C.

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tools/modem/certificate.h"
#include "tools/modem/modem_sim.h"
#include "tools/modem/program/hints.h"
#include "tools/modem/program/options.h"
#include "tools/modem/program/owner.h"
#include "tools/modem/program/session_log.h"
#include "tools/modem/base/read_file.h"

namespace {

using talvero::sim::Clock;
using talvero::sim::Millis;
using talvero::sim::Scenario;
using namespace talvero::sim::program;

// A file the module cannot have is the operator's to mend, not a usage error: one line
// naming it and why, and nothing started.
std::string read_file(const std::string& path)
{
    // A failure ends the process here with status 2, so callers check nothing after the call.
    std::string why;
    auto text = talvero::sim::read_whole_file(path, why);
    if (!text) {
        std::cerr << "talvero-modem-sim: " << why << "\n";
        std::exit(2);
    }
    return std::move(*text);
}

// The files the options name, read before anything starts: a bad one leaves no module behind.
// Returns false when the recording or the server's CA is refused (said on standard error).
bool read_files(Options& opts)
{
    // At most one of the three body options is still set, since each clears the other two as it is
    // parsed. With none of them the scenario keeps the body it has.
    if (opts.body_size) opts.scenario.body = talvero::sim::sized_body(*opts.body_size);
    if (opts.body_text) opts.scenario.body = *opts.body_text;
    if (!opts.body_file.empty()) {
        const AsOwner as_owner(opts.owner);
        opts.scenario.body = read_file(opts.body_file);
    }
    if (!opts.server_ca_file.empty()) {
        std::string bytes;
        {
            // Scoped to the read alone: the certificates are parsed after as_owner is gone.
            const AsOwner as_owner(opts.owner);
            bytes = read_file(opts.server_ca_file);
        }
        const auto certs = talvero::sim::read_certificates(bytes);
        if (certs.empty()) {
            std::cerr << "talvero-modem-sim: " << opts.server_ca_file
                      << ": no certificate (--server-ca takes PEM \"BEGIN CERTIFICATE\" or DER)\n";
            return false;
        }
        // Only the first certificate read is used; others in the same file have no effect.
        opts.scenario.server_ca = certs.front().der;
    }
    if (opts.replay_file.empty()) return true;
    const AsOwner as_owner(opts.owner);
    try {
        // Shared and const, so the scenario copied for each session refers to one recording
        // instead of copying it.
        opts.scenario.replay =
            std::make_shared<const talvero::sim::Recording>(talvero::sim::load_recording(opts.replay_file));
    } catch (const talvero::sim::ReplayError& e) {
        std::cerr << "talvero-modem-sim: " << e.what() << "\n";
        return false;
    }
    const auto& rec = *opts.scenario.replay;
    std::cerr << "talvero-modem-sim: replaying " << rec.exchanges.size() << " commands from "
              << opts.replay_file
              << (rec.form == talvero::sim::Recording::Form::log ? " (a log from the window)"
                                                                 : " (a transcript)")
              << "\n";
    return true;
}

int run(int argc, char** argv)
{
    Parsed parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.print) {
        std::cout << *parsed.print;
        return 0;
    }
    Options& opts = parsed.options;
    const auto origin = Clock::now();
    // Settled before the link check and the file reads below, which both go by the owner. An
    // explicit --owner wins, and without root no owner is looked up.
    if (!opts.owner && ::geteuid() == 0) opts.owner = sudo_user();
    // Checked before any file is read. For root acting for an owner, /dev/ttyX passes, while
    // /dev/serial0 and /dev/tty/x (a slash from position 5 on) are refused. An empty link, as
    // after --no-link, is exempt.
    if (opts.owner && ::geteuid() == 0 && !opts.link.empty() &&
        (opts.link.rfind("/dev/tty", 0) != 0 || opts.link.find('/', 5) != std::string::npos))
        throw UsageError(
            "--link: for another user (--owner, or run through sudo), the link must be /dev/tty<name>, where "
            "the port list looks");
    if (!read_files(opts)) return 2;

    // Signals are taken with sigtimedwait; blocked before any thread starts, so none of the
    // module's threads receives them.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // A copy, because the loop changes hang_up_after in it between sessions.
    Scenario scenario = opts.scenario;
    // One turn for each module plugged in. sim belongs to the turn, so it is destroyed on a return
    // as well as before the next turn builds a new one.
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
        // Armed anew in each session and spent by the first flood of either kind: a SIGUSR2 before
        // the time is up takes the place of the timed flood, while further SIGUSR2 still flood.
        bool flood_pending = opts.flood_after.count() > 0;
        bool quit = false;
        while (!quit && !sim.hung_up()) {
            const timespec tick{0, 100'000'000};
            // Gives -1 when 100 ms pass without a signal, so the loop comes round to look at the
            // hang-up and the flood's time about ten times a second.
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
        // Reached on quitting as well as after a hang-up, so with --log each session that started
        // is written, numbered and with the same origin for its times.
        if (!opts.log.empty()) {
            const AsOwner as_owner(opts.owner);
            write_session_log(opts.log, session, sim, origin);
        }
        if (quit || !opts.replug) return 0;
        sim.stop();
        // A cable pulled once; the module plugged back in is a fresh one.
        scenario.hang_up_after = Millis(0);
        const timespec pause{1, 0};
        // Ctrl-C counts during this second as well. SIGUSR1 or SIGUSR2 merely cuts the pause
        // short, and the next module starts at once.
        if (const int sig = sigtimedwait(&signals, nullptr, &pause); sig == SIGINT || sig == SIGTERM)
            return 0;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Command-line mistakes thrown anywhere in run end here with status 2, the same as refused
    // files; a module that cannot start gives 1.
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "talvero-modem-sim: " << e.what() << "\n(see --help)\n";
        return 2;
    }
}
