#pragma once
// The whole of a file named on the simulated module's command line (a recording, a
// response body), or why it cannot be had.

#include <optional>
#include <string>

namespace talvero::sim {

// The file's bytes; nullopt when it cannot be read, with why set to "PATH: cannot read:
// REASON" (the system's text: a directory, a file that is gone, one not ours to read).
// A pipe is read to its end, so a process substitution works too.
std::optional<std::string> read_whole_file(const std::string& path, std::string& why);

}  // namespace talvero::sim
