#pragma once
// Listing the serial devices: by the names they are opened with, and with what the platform
// knows about each (for the port list's tooltips). One implementation per OS:
// port_list.cpp (Linux and other POSIX systems), port_list_win32.cpp (Windows).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvero::ports {

struct PortInfo {
    std::string name;         // what it is opened by: "/dev/ttyUSB2", "COM5"
    std::string description;  // the product, or the driver's name for the port
    std::string manufacturer;
    std::optional<std::uint16_t> vendor_id;
    std::optional<std::uint16_t> product_id;
    std::string serial_number;
    std::optional<int> interface_number;  // the USB interface the port belongs to
    std::string target;                   // for a link to a virtual port: the device it points to
};

// Every serial device the platform reports, in its order, then on Linux the virtual
// serial ports it never lists. No device appears twice.
std::vector<PortInfo> list_serial_ports();

// The names of list_serial_ports().
inline std::vector<std::string> get_serial_ports()
{
    std::vector<std::string> names;
    for (PortInfo& p : list_serial_ports()) names.push_back(std::move(p.name));
    return names;
}

// Symbolic links directly in dev_dir whose names begin with "tty" and that point to a
// pseudo-terminal (what socat or the simulated module make), sorted by name.
std::vector<std::string> virtual_serial_ports(const std::string& dev_dir = "/dev");

}  // namespace talvero::ports
