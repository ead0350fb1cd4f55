#pragma once
// The simulated device: a pseudo-terminal whose slave side the program opens like any serial
// port, and a symbolic link to it where the program's port list looks (/dev/tty...).

#include <optional>
#include <string>

#include "tools/modem/posix_fd.h"

namespace talvero::sim {

// Who the simulated device belongs to.
struct DeviceOwner {
    unsigned uid = 0;
    unsigned gid = 0;
};

namespace detail {

// Raw on both sides, so the program's bytes reach the module unchanged and the module's reach
// the program. The module's side is non-blocking. The slave is held open too: the pty keeps
// its settings and never reports a hang-up to the module.
class Pty {
public:
    // With an owner, the slave is handed to that user (mode 0600). Throws std::system_error
    // when no pty can be had or it cannot be handed over.
    explicit Pty(const std::optional<DeviceOwner>& owner);

    int master() const { return master_.get(); }  // -1 once closed
    bool is_open() const { return master_.get() >= 0; }
    const std::string& device() const { return device_; }  // e.g. /dev/pts/7, kept after close()

    // Closes both sides, as when the cable is pulled: the program's side then reads EIO and
    // polls POLLHUP.
    void close();

private:
    Fd master_;
    Fd slave_;
    std::string device_;
};

class DeviceLink {
public:
    // Publishes path -> target: "" when made, or why not. A link left behind by a module
    // that is gone is replaced.
    std::string publish(const std::string& path, const std::string& target);
    // Removes the link, only while it still points to the target; once.
    void withdraw();
    const std::string& path() const { return path_; }  // empty when none was made

private:
    std::string path_;
    std::string target_;
    bool withdrawn_ = false;
};

}  // namespace detail
}  // namespace talvero::sim
