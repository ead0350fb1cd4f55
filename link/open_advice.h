#pragma once
// What an operator can do when a serial device will not open: text put after the system's
// own description of the failure. POSIX only; the Linux parts read /proc.

#include <string>
#include <vector>

namespace talvero::link {

// "\n\n" and a paragraph of advice for the failure err of opening device, or empty text
// when there is nothing useful to add.
std::string open_failure_advice(const std::string& device, int err);

// What decides who may open a device, for permission_advice().
struct AccessFacts {
    std::string owner;             // the device's owner, by name
    std::string group;             // the device's group, by name
    unsigned mode = 0;             // permission bits, e.g. 0660
    bool in_group_now = false;     // this process has the group
    bool listed_in_group = false;  // the user is a member in the group database
};
std::string permission_advice(const AccessFacts& facts);

struct Holder {
    int pid = 0;
    std::string name;
};
// Processes that have the character device open, as far as proc_dir lets us see (an
// ordinary user sees only their own processes' descriptors).
std::vector<Holder> device_holders(const std::string& device, const std::string& proc_dir = "/proc");
std::string busy_advice(const std::vector<Holder>& holders);

}  // namespace talvero::link
