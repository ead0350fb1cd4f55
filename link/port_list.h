#pragma once

#include <string>
#include <vector>

namespace talvero::link {

// The serial devices to offer, by the names they are opened with: what the platform
// reports (device paths on Linux, "COMn" on Windows), then on Linux the virtual serial
// ports it never lists. No device appears twice.
std::vector<std::string> get_serial_ports();

// Symbolic links directly in dev_dir whose names begin with "tty" and that point to a
// pseudo-terminal (what socat or the simulated module make), sorted by name.
std::vector<std::string> virtual_serial_ports(const std::string& dev_dir = "/dev");

}  // namespace talvero::link
