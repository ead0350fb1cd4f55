#pragma once
// What the test's own process holds and who it runs as.

#if !defined(_WIN32)

#include <cstddef>
#include <string>
#include <vector>

namespace talvero::test {

std::size_t open_descriptor_count();
// Each open descriptor as "N -> target", to say which one a leak check found.
std::vector<std::string> open_descriptors();

// The names of the process's threads, one for each (as /proc/self/task/*/comm gives them).
std::vector<std::string> thread_names();

// A memory figure of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
long status_kb(const std::string& field);

// The process's peak resident memory (VmHWM) in KiB, or -1.
long peak_rss_kb();

// Root is exempt from a device's exclusive flag and its permissions.
bool running_as_root();

}  // namespace talvero::test

#endif
