#include "console/open_advice.h"

#include <cstdio>

namespace talvero::console {

using serial::AccessFacts;
using serial::Holder;

namespace {

std::string octal(unsigned mode)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", mode & 07777u);
    return buf;
}

}  // namespace

std::string permission_advice(const AccessFacts& f)
{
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
        return "\n\nAnother program holds the port (it may belong to another user, whose "
               "programs cannot be named here). Close it, then press Connect again.";
    }
    std::string names;
    for (std::size_t i = 0; i < holders.size(); ++i) {
        if (i) names += ", ";
        names += holders[i].name + " (pid " + std::to_string(holders[i].pid) + ")";
    }
    return "\n\nThe port is held by " + names + ". Close " + (holders.size() == 1 ? "it" : "them") +
           ", then press Connect again.";
}

std::string open_failure_advice(const serial::OpenFailure& failure)
{
    switch (failure.kind) {
    case serial::OpenFailure::Kind::access_denied:
        return failure.access ? permission_advice(*failure.access) : std::string();
    case serial::OpenFailure::Kind::busy: return busy_advice(failure.holders);
    case serial::OpenFailure::Kind::other: break;
    }
    return {};
}

}  // namespace talvero::console
