#pragma once
// What the port list's tooltips say about a port, and which function a SIMCom module's
// port serves. No Qt, no I/O but for reading sysfs.

#include "link/port_list.h"

#include <string>
#include <string_view>

namespace talvero::link {

inline constexpr std::uint16_t kSimcomVendorId = 0x1E0E;

// The function of a SIMCom module's port: "AT commands", "GNSS (NMEA)", ... Empty when it
// cannot be told (another vendor, an unknown product or interface, no driver name).
std::string simcom_port_role(const PortInfo& port);

// Fills in what Linux's sysfs under sys_root ("/sys") knows about the tty device_name
// ("ttyUSB2"): the USB interface number, and the USB device's ids, maker, product and
// serial number where the port has none yet. A port that is not on USB is left as it is.
void add_sysfs_details(PortInfo& port, const std::string& device_name,
                       const std::string& sys_root = "/sys");

// The tooltip of a port in the list: one line per fact known, the SIMCom role last.
std::string port_tooltip(const PortInfo& port);

}  // namespace talvero::link
