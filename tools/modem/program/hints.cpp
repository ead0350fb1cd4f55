/*
 * Picks the advice for the operator by where the module's link ended up, and writes it to standard
 * error. The link the module really has decides first. When there is none, the options tell
 * whether none was asked for or a link in /dev was asked for without root, and in that last case
 * the program's own command line is quoted and shown after sudo. A missing link of any other kind
 * gets no advice here.
 */
#include "tools/modem/program/hints.h"

#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

namespace talvero::sim::program {
namespace {

// The command line again, quoted for a shell where it needs it.
std::string command_line(int argc, char** argv)
{
    std::string out;
    for (int i = 0; i < argc; ++i) {
        const std::string_view a(argv[i]);
        if (i) out += ' ';
        // An empty argument must be quoted too, or the shell would drop it and shift the ones
        // after it.
        if (!a.empty() && a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                              "-_./:=+,@%") == std::string_view::npos) {
            out += a;
            continue;
        }
        out += '\'';
        // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped one
        // and opens them again: it's becomes 'it'\''s'.
        for (char c : a) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out += '\'';
    }
    return out;
}

}  // namespace

void say_where_to_connect(const ModemSim& sim, const Options& opts, int argc, char** argv)
{
    // In one write: standard error is unbuffered, and a line written in pieces can be cut by
    // what goes to standard output meanwhile (scripts/run passes that through tee).
    std::ostringstream err;
    const std::string me = "talvero-modem-sim: ";
    const std::string& link = sim.link_path();
    // The search for a slash starts at 5, just after /dev/, so /dev/ttyTALVERO0 counts as listed
    // and /dev/tty/x does not.
    const bool listed =
        !link.empty() && link.rfind("/dev/tty", 0) == 0 && link.find('/', 5) == std::string::npos;
    if (listed) {
        err << me << "in the window, pick " << link
            << " under Serial Port (press Refresh Ports first if the window was open already), then "
               "press Connect\n";
        if (::geteuid() == 0 && !opts.owner)
            err << me
                << "the device is root's: a window run by another user cannot open it; for that, "
                   "run the module through sudo from that user's account, or give --owner UID:GID\n";
    } else if (!link.empty()) {
        err << me << "the window lists only links in /dev named tty..., not " << link << "; open "
            << sim.device_path() << " with a program that takes a device's path\n";
    } else if (opts.link.empty()) {
        err << me
            << "with --no-link the window cannot list the module (it lists only ports in /dev); "
               "open "
            << sim.device_path() << " with a program that takes a device's path\n";
    } else if (::geteuid() != 0 && opts.link.rfind("/dev/", 0) == 0) {
        err << me
            << "the window lists only ports in /dev, where only root may make the link: run the "
               "module through sudo, which hands the device to you:\n  sudo "
            << command_line(argc, argv) << "\n";
    }
    std::cerr << err.str() << std::flush;
}

}  // namespace talvero::sim::program
