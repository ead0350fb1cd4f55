/*
 * Creates the pseudo-terminal pair that plays the serial device and manages the symbolic link that
 * names it. The pair is built in local handles and moved into the object only when every step has
 * succeeded. The link is made without overwriting anything still in use, and is removed only if it
 * still leads to the target it was made for.
 */
#include "tools/modem/pty.h"

#include <sys/stat.h>
#include <termios.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace talvero::sim::detail {
namespace {

void make_raw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) < 0) throw os_error("tcgetattr");
    cfmakeraw(&t);
    if (tcsetattr(fd, TCSANOW, &t) < 0) throw os_error("tcsetattr");
}

}  // namespace

Pty::Pty(const std::optional<DeviceOwner>& owner)
{
    Fd master(posix_openpt(O_RDWR | O_NOCTTY));
    if (master.get() < 0) throw os_error("posix_openpt");
    set_flags(master.get(), FD_CLOEXEC, 0);
    if (grantpt(master.get()) < 0 || unlockpt(master.get()) < 0) throw os_error("grantpt/unlockpt");
    char name[256];
    if (ptsname_r(master.get(), name, sizeof name) != 0) throw os_error("ptsname_r");
    make_raw(master.get());
    Fd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (slave.get() < 0) throw os_error("open pty slave");
    // Ownership changes through the open descriptor, so it applies to the very device opened
    // above.
    if (owner && (::fchown(slave.get(), owner->uid, owner->gid) < 0 || ::fchmod(slave.get(), 0600) < 0))
        throw os_error("handing the pty to its user");
    make_raw(slave.get());
    set_flags(master.get(), 0, O_NONBLOCK);
    master_ = std::move(master);
    slave_ = std::move(slave);
    device_ = name;
}

void Pty::close()
{
    master_.reset();
    slave_.reset();
}

std::string DeviceLink::publish(const std::string& path, const std::string& target)
{
    auto made = [&] {
        path_ = path;
        target_ = target;
        return std::string();
    };
    if (::symlink(target.c_str(), path.c_str()) == 0) return made();
    // Saved at once, because the lstat and stat calls below may overwrite errno.
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        struct stat alive {};
        // lstat looked at the link itself; stat follows it. Failure here is taken to mean that the
        // target is gone, as when a link to /dev/pts/7 outlives that pty, and the link is
        // replaced.
        if (stat(path.c_str(), &alive) != 0) {
            if (::unlink(path.c_str()) == 0 && ::symlink(target.c_str(), path.c_str()) == 0) return made();
            return path + ": " + std::strerror(errno);
        }
        return path + " already points to a device that is in use";
    }
    if (err == EEXIST) return path + " exists and is not a symbolic link";
    return path + ": " + std::strerror(err);
}

void DeviceLink::withdraw()
{
    if (path_.empty() || withdrawn_) return;
    withdrawn_ = true;
    char buf[4096];
    const ssize_t n = ::readlink(path_.c_str(), buf, sizeof buf);
    // readlink adds no terminating zero, so the comparison uses the length n. A link that now
    // leads elsewhere is left in place.
    if (n > 0 && std::string_view(buf, static_cast<std::size_t>(n)) == target_) ::unlink(path_.c_str());
}

}  // namespace talvero::sim::detail
