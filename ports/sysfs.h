#pragma once
// What Linux's sysfs knows about a serial port on USB. Linux only.

#include "ports/port_list.h"

#include <string>

namespace talvero::ports {

// Fills in what sysfs under sys_root ("/sys") knows about the tty device_name ("ttyUSB2"):
// the USB interface number, and the USB device's ids, maker, product and serial number
// where the port has none yet. A port that is not on USB is left as it is.
void add_sysfs_details(PortInfo& port, const std::string& device_name, const std::string& sys_root = "/sys");

}  // namespace talvero::ports
