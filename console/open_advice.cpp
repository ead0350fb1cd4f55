/*
 * Turns facts about a serial port that was refused, held or shared into text for the operator.
 * open_failure_advice is the entry point for a failed open and picks the paragraph by the kind of
 * failure, while shared_port_warning serves a port that did open. Both name the other programs
 * through holder_list, and both quote the same stop command. Nothing here keeps state or touches a
 * device.
 */
#include "console/open_advice.h"

#include <cstdio>

namespace talvero::console {

using serial::AccessFacts;
using serial::Holder;

namespace {

// The mask keeps the permission bits and drops the file type, so a character device's mode 020660
// gives "0660". Four digits are the most it can leave, which fits the buffer with its terminator.
std::string octal(unsigned mode)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", mode & 07777u);
    return buf;
}

// "ModemManager (pid 812), minicom (pid 900)"
std::string holder_list(const std::vector<Holder>& holders)
{
    std::string names;
    for (std::size_t i = 0; i < holders.size(); ++i) {
        if (i) names += ", ";
        names += holders[i].name + " (pid " + std::to_string(holders[i].pid) + ")";
    }
    return names;
}

constexpr const char* kStopModemManager = "\"sudo systemctl stop ModemManager\"";

}  // namespace

std::string permission_advice(const AccessFacts& f)
{
    // Read and write are both needed: 0660 leaves 060 and passes, while 0640 leaves 040 and counts
    // as a group that may not use the device.
    const bool group_may_use = (f.mode & 060u) == 060u;
    if (!group_may_use) {
        return "\n\nThe device belongs to \"" + f.owner + "\", and its group \"" + f.group +
               "\" may not use it (permissions " + octal(f.mode) + "): only that user can open it.";
    }
    if (f.in_group_now) return {};  // something other than the permissions refused it
    if (f.listed_in_group) {
        return "\n\nYour user is in the group \"" + f.group +
               "\" that may use this device, but this session began before it joined: "
               "log out and back in (or restart) for it to take effect.";
    }
    return "\n\nYour user is not in the group \"" + f.group +
           "\" that may use this device. Join it with \"sudo usermod -aG " + f.group +
           " $USER\", then log out and back in for it to take effect.";
}

std::string busy_advice(const std::vector<Holder>& holders)
{
    if (holders.empty()) {
        // ModemManager runs as root, so an operator never sees it named here; yet on a
        // desktop it is the usual holder of a modem's port.
        return std::string("\n\nAnother program holds the port (it may belong to another user, whose "
                           "programs cannot be named here). On a machine running ModemManager, that is "
                           "most likely ModemManager, which opens a new modem's ports to probe them: stop "
                           "it with ") +
               kStopModemManager + " (it starts again at the next boot). Then press Connect again.";
    }
    return "\n\nThe port is held by " + holder_list(holders) + ". Close " +
           (holders.size() == 1 ? "it" : "them") + ", then press Connect again.";
}

std::string shared_port_warning(const std::string& port, const std::vector<Holder>& others)
{
    if (others.empty()) return {};
    const bool one = others.size() == 1;
    std::string text = port + " is also open in " + holder_list(others) + ": what " +
                       (one ? "it sends" : "they send") + " reaches the module too, and what " +
                       (one ? "it reads" : "they read") + " never reaches this log.";
    // One mention is enough, so the loop stops at the first match even when several ModemManager
    // processes are listed.
    for (const Holder& h : others) {
        if (h.name == "ModemManager") {
            text += std::string(" Stop ModemManager with ") + kStopModemManager + ", then connect again.";
            break;
        }
    }
    return text;
}

std::string open_failure_advice(const serial::OpenFailure& failure)
{
    switch (failure.kind) {
    case serial::OpenFailure::Kind::access_denied:
        // The facts are optional: a refusal that came without them gets no advice, not a
        // dereference of nothing.
        return failure.access ? permission_advice(*failure.access) : std::string();
    case serial::OpenFailure::Kind::busy: return busy_advice(failure.holders);
    case serial::OpenFailure::Kind::other: break;
    }
    return {};
}

}  // namespace talvero::console
