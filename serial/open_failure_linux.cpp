/*
 * Looks up, after an open has failed, what the system can still tell about the device. An access
 * refusal leads to a stat of the node plus the user and group databases; a busy device leads to a
 * walk through the process directory's descriptors. Both holder lists filter that one scan, which
 * marks far-end processes instead of dropping them, so each caller decides about them and about
 * this process. Nothing is kept between calls, and each result is a snapshot that may already
 * differ from the moment of failure.
 */
#include "serial/open_failure.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace talvero::serial {

namespace {

std::string user_name(uid_t uid)
{
    // The name is copied at once, because getpwuid may reuse its storage at the next lookup; a uid
    // without an entry becomes its number, so 1234 gives "1234".
    if (const passwd* pw = ::getpwuid(uid)) return pw->pw_name;
    return std::to_string(uid);
}

bool process_has_group(gid_t gid)
{
    // Asked separately, since getgroups need not include the effective group.
    if (::getegid() == gid) return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data());
    // Searches only the entries the second call filled in; a failure gives -1 and counts as not a
    // member.
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

bool user_listed_in(const group& g, const std::string& user)
{
    for (char** m = g.gr_mem; m && *m; ++m) {
        if (user == *m) return true;
    }
    return false;
}

}  // namespace

std::optional<AccessFacts> access_facts(const std::string& device)
{
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return std::nullopt;
    AccessFacts facts;
    facts.owner = user_name(st.st_uid);
    // Drops the file-type bits: 020660 becomes 0660.
    facts.mode = st.st_mode & 07777u;
    // Process credentials are set at login, so this can be false while the database below already
    // lists the user.
    facts.in_group_now = process_has_group(st.st_gid);
    std::string me;
    bool primary = false;  // the device's group is the user's own
    if (const passwd* pw = ::getpwuid(::getuid())) {
        me = pw->pw_name;
        primary = pw->pw_gid == st.st_gid;
    }
    if (const group* g = ::getgrgid(st.st_gid)) {
        facts.group = g->gr_name;
        // A group's member list usually omits users who have it as their primary group, hence the
        // separate test.
        facts.listed_in_group = primary || user_listed_in(*g, me);
    } else {
        facts.group = std::to_string(st.st_gid);
    }
    return facts;
}

namespace {

// A process that has the device open, and whether it also holds the device's far end.
struct Opener {
    Holder holder;
    bool far_end = false;
};

// The index of a pseudo-terminal's slave, the number in /dev/pts/N; -1 for other devices.
long long pty_index(dev_t rdev)
{
    const unsigned ma = major(rdev);
    if (ma < 136 || ma > 143) return -1;  // Unix98 pty slaves
    // Each major covers 2^20 minors: major 137, minor 5 gives 1048576 + 5 = 1048581.
    return (static_cast<long long>(ma - 136) << 20) + minor(rdev);
}

// Whether descriptor fd of a process, a pseudo-terminal master, is the master of pty
// number index (Linux tells in the descriptor's fdinfo).
bool is_master_of(const std::string& pid_dir, const char* fd, long long index)
{
    std::ifstream info(pid_dir + "/fdinfo/" + fd);
    std::string line;
    while (std::getline(info, line)) {
        // The prefix is 10 characters long, and strtoll skips the blank space after it.
        if (line.rfind("tty-index:", 0) == 0) return std::strtoll(line.c_str() + 10, nullptr, 10) == index;
    }
    return false;
}

std::vector<Opener> device_openers(const std::string& device, const std::string& proc_dir)
{
    std::vector<Opener> openers;
    struct stat dev {};
    if (::stat(device.c_str(), &dev) != 0 || !S_ISCHR(dev.st_mode)) return openers;
    const long long index = pty_index(dev.st_rdev);
    // Every master opened through /dev/ptmx shows this same device number, so only its fdinfo
    // tells which terminal it belongs to.
    const dev_t ptmx = makedev(5, 2);
    DIR* procs = ::opendir(proc_dir.c_str());
    if (!procs) return openers;
    while (const dirent* p = ::readdir(procs)) {
        char* end = nullptr;
        const long pid = std::strtol(p->d_name, &end, 10);
        // Keeps purely numeric names: "self" parses as 0, and "12a" stops at the letter.
        if (pid <= 0 || *end != '\0') continue;
        const std::string pid_dir = proc_dir + "/" + p->d_name;
        const std::string fd_dir = pid_dir + "/fd";
        DIR* fds = ::opendir(fd_dir.c_str());
        if (!fds) continue;  // another user's process: not ours to look into
        bool holds = false;
        bool far_end = false;
        while (const dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            struct stat st {};
            if (::stat((fd_dir + "/" + f->d_name).c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
            // Compares device numbers, not paths, so an open through a link or another node
            // counts. The loop runs on after a match, because a later descriptor may be the
            // master.
            if (st.st_rdev == dev.st_rdev) holds = true;
            if (index >= 0 && st.st_rdev == ptmx && is_master_of(pid_dir, f->d_name, index)) far_end = true;
        }
        ::closedir(fds);
        if (!holds) continue;
        std::string name;
        std::ifstream comm(pid_dir + "/comm");
        std::getline(comm, name);
        // The name stays empty if the process has ended meanwhile.
        openers.push_back({{static_cast<int>(pid), name.empty() ? "a program" : name}, far_end});
    }
    ::closedir(procs);
    std::sort(openers.begin(), openers.end(),
              [](const Opener& a, const Opener& b) { return a.holder.pid < b.holder.pid; });
    return openers;
}

}  // namespace

std::vector<Holder> device_holders(const std::string& device, const std::string& proc_dir)
{
    std::vector<Holder> holders;
    const int self = static_cast<int>(::getpid());
    for (Opener& o : device_openers(device, proc_dir)) {
        // A far-end process is dropped unless it is this one.
        if (!o.far_end || o.holder.pid == self) holders.push_back(std::move(o.holder));
    }
    return holders;
}

std::vector<Holder> other_holders(const std::string& device, const std::string& proc_dir)
{
    std::vector<Holder> holders;
    const int self = static_cast<int>(::getpid());
    for (Opener& o : device_openers(device, proc_dir)) {
        if (o.holder.pid != self && !o.far_end) holders.push_back(std::move(o.holder));
    }
    return holders;
}

OpenFailure open_failure_facts(const std::string& device, int err)
{
    OpenFailure f;
    // Takes the errno as an argument, since the lookups below may overwrite the global one.
    switch (err) {
    case EACCES:
    case EPERM:
        f.kind = OpenFailure::Kind::access_denied;
        f.access = access_facts(device);
        break;
    case EBUSY:
        f.kind = OpenFailure::Kind::busy;
        f.holders = device_holders(device);
        break;
    default: break;
    }
    return f;
}

}  // namespace talvero::serial
