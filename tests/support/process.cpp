/*
 * Answers questions about the running process, mostly by reading /proc/self afresh on each call,
 * so nothing is cached between calls.
 */
#include "tests/support/process.h"

#if !defined(_WIN32)

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace talvero::test {

long status_kb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field + ":") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        // Drops the rest of the line so that the next word read is a field name; on "VmRSS: 1234
        // kB" the key is "VmRSS:" and 1234 is returned.
        status.ignore(4096, '\n');
    }
    return -1;
}

long peak_rss_kb()
{
    return status_kb("VmHWM");
}

std::size_t open_descriptor_count()
{
    return open_descriptors().size();
}

std::vector<std::string> open_descriptors()
{
    std::vector<std::string> out;
    // The iteration holds a descriptor of its own on this directory, which is listed as well;
    // comparing two counts cancels it out.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(e.path(), ec);
        out.push_back(e.path().filename().string() + " -> " + (ec ? std::string("?") : target.string()));
    }
    // Sorted as text, so "10 -> " comes before "9 -> ".
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> thread_names()
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool running_as_root()
{
    return ::geteuid() == 0;
}

}  // namespace talvero::test

#endif
