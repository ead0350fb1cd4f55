/*
 * Finds the user a root process acts for and takes on that user's file-system identity for one
 * scope. The constructor decides once whether a switch is due and the destructor follows the same
 * flag, so an inactive object leaves the credentials alone.
 */
#include "tools/modem/program/owner.h"

#include <grp.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "tools/modem/program/options.h"

namespace talvero::sim::program {

std::optional<DeviceOwner> sudo_user()
{
    const char* uid = std::getenv("SUDO_UID");
    const char* gid = std::getenv("SUDO_GID");
    if (!uid || !gid) return std::nullopt;
    unsigned u = 0, g = 0;
    const std::string_view us(uid), gs(gid);
    // Each number must run to the end of its string, so "1000x" gives no owner; neither does uid
    // 0, root itself.
    if (std::from_chars(us.data(), us.data() + us.size(), u).ptr != us.data() + us.size() || us.empty() ||
        std::from_chars(gs.data(), gs.data() + gs.size(), g).ptr != gs.data() + gs.size() || gs.empty() ||
        u == 0)
        return std::nullopt;
    return DeviceOwner{u, g};
}

AsOwner::AsOwner(const std::optional<DeviceOwner>& owner) : active_(owner && ::geteuid() == 0)
{
    if (!active_) return;
    const gid_t gid = owner->gid;
    if (::setgroups(1, &gid) != 0) throw UsageError("--owner: cannot take the user's groups");
    ::setfsgid(owner->gid);
    ::setfsuid(owner->uid);
    // setfsuid reports no failure, only the previous id. Passing -1 changes nothing, so the id
    // returned here shows whether the switch took effect.
    if (static_cast<unsigned>(::setfsuid(static_cast<uid_t>(-1))) != owner->uid)
        throw UsageError("--owner: cannot act as the user");
}

AsOwner::~AsOwner()
{
    if (!active_) return;
    ::setfsuid(0);
    ::setfsgid(0);
    const gid_t root = 0;
    ::setgroups(1, &root);
}

}  // namespace talvero::sim::program
