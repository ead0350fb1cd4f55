#pragma once
// What the system tells about a failed open, beyond its error text: who may open the
// device, and who holds it. Gathered by the backend at the failure, for the window to
// put into words.

#include <optional>
#include <string>
#include <vector>

namespace talvero::serial {

// What decides who may open a device.
struct AccessFacts {
    std::string owner;             // the device's owner, by name
    std::string group;             // the device's group, by name
    unsigned mode = 0;             // permission bits, e.g. 0660
    bool in_group_now = false;     // this process has the group
    bool listed_in_group = false;  // the user is a member in the group database
};

// A process that has the device open.
struct Holder {
    int pid = 0;
    std::string name;
};

struct OpenFailure {
    enum class Kind { other, access_denied, busy };
    Kind kind = Kind::other;
    std::optional<AccessFacts> access;  // access_denied, where the device could be looked at
    std::vector<Holder> holders;        // busy: those that could be seen
};

#if !defined(_WIN32)
// The facts behind the errno of a failed open of device (Linux reads /proc).
OpenFailure open_failure_facts(const std::string& device, int err);

// Who may open device; nullopt when it cannot be looked at.
std::optional<AccessFacts> access_facts(const std::string& device);

// Processes that have the character device open, as far as proc_dir lets us see (an
// ordinary user sees only their own processes' descriptors). A pseudo-terminal's far end
// is left out: the process that holds its master side plays the device itself (a simulated
// module also keeps the line open that way). This process is named even so, since a test
// that plays the device may hold the port too.
std::vector<Holder> device_holders(const std::string& device, const std::string& proc_dir = "/proc");

// The same, without this process: the others that have the device open too.
std::vector<Holder> other_holders(const std::string& device, const std::string& proc_dir = "/proc");
#endif

}  // namespace talvero::serial
