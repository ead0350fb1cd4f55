#include "link/port_details.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace talvero::link {

namespace fs = std::filesystem;

namespace {

// The ports of SIMCom's USB compositions, by product id and USB interface number. Source:
// ModemManager's SimTech port rules (src/plugins/simtech/77-mm-simtech-port-types.rules),
// which took them from SimTech's Windows driver .inf files. Interfaces not listed are no
// serial port of the module's, or of no known use.
struct KnownPort {
    std::uint16_t product;
    int interface;
    const char* role;
};
constexpr const char* kAt = "AT commands (the port for this program)";
constexpr KnownPort kSimcomPorts[] = {
    // SIM7070, SIM7080, SIM7090: default layout.
    {0x9205, 0, "Diagnostics"}, {0x9205, 1, "GNSS (NMEA)"}, {0x9205, 2, kAt},
    {0x9205, 3, "AT commands and PPP data"},
    // SIM7070, SIM7080, SIM7090: second layout.
    {0x9206, 0, "Diagnostics"}, {0x9206, 1, "GNSS (NMEA)"}, {0x9206, 2, kAt},
    {0x9206, 5, "AT commands and PPP data"},
    // SIM7000, SIM7100, SIM7600.
    {0x9001, 0, "Diagnostics"}, {0x9001, 1, "GNSS (NMEA)"}, {0x9001, 2, kAt},
    {0x9001, 3, "AT commands and PPP data"}, {0x9001, 4, "Audio"},
};

// The words of SimTech's Windows driver names ("SimTech HS-USB AT Port 9001"), for a port
// whose interface is not in the table.
struct DriverWord {
    const char* word;
    const char* role;
};
constexpr DriverWord kDriverWords[] = {
    {"AT Port", kAt},          {"NMEA", "GNSS (NMEA)"}, {"Diagnostic", "Diagnostics"},
    {"Modem", "AT commands and PPP data"}, {"Audio", "Audio"},
};

std::string read_line(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::optional<unsigned> read_hex(const fs::path& file)
{
    const std::string text = read_line(file);
    if (text.empty()) return std::nullopt;
    unsigned v = 0;
    for (char c : text) {
        v <<= 4;
        if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
    }
    return v;
}

std::string hex4(std::uint16_t v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", v);
    return buf;
}

}  // namespace

std::string simcom_port_role(const PortInfo& port)
{
    if (port.vendor_id != kSimcomVendorId) return {};
    if (port.product_id && port.interface_number) {
        for (const KnownPort& k : kSimcomPorts) {
            if (k.product == *port.product_id && k.interface == *port.interface_number) return k.role;
        }
    }
    for (const DriverWord& w : kDriverWords) {
        if (port.description.find(w.word) != std::string::npos) return w.role;
    }
    return {};
}

void add_sysfs_details(PortInfo& port, const std::string& device_name, const std::string& sys_root)
{
    std::error_code ec;
    // A USB serial converter's tty hangs below its interface (ttyUSB: .../1-1:1.2/ttyUSB2),
    // a CDC-ACM tty's device is the interface itself (.../1-3:1.0); above the interface
    // lies the USB device with its ids.
    fs::path dir = fs::canonical(fs::path(sys_root) / "class/tty" / device_name / "device", ec);
    if (ec) return;
    const fs::path top = fs::canonical(sys_root, ec);
    for (int depth = 0; depth < 3 && !dir.empty() && dir != top; ++depth, dir = dir.parent_path()) {
        if (fs::exists(dir / "bInterfaceNumber", ec)) break;
    }
    if (!fs::exists(dir / "bInterfaceNumber", ec)) return;  // not on USB (a built-in UART)
    if (auto n = read_hex(dir / "bInterfaceNumber")) port.interface_number = static_cast<int>(*n);
    const fs::path usb = dir.parent_path();
    if (!port.vendor_id) {
        if (auto v = read_hex(usb / "idVendor")) port.vendor_id = static_cast<std::uint16_t>(*v);
    }
    if (!port.product_id) {
        if (auto p = read_hex(usb / "idProduct")) port.product_id = static_cast<std::uint16_t>(*p);
    }
    if (port.manufacturer.empty()) port.manufacturer = read_line(usb / "manufacturer");
    if (port.description.empty()) port.description = read_line(usb / "product");
    if (port.serial_number.empty()) port.serial_number = read_line(usb / "serial");
}

std::string port_tooltip(const PortInfo& port)
{
    std::string tip = port.name;
    auto line = [&tip](const std::string& label, const std::string& value) {
        if (!value.empty()) tip.append("\n").append(label).append(value);
    };
    line("", port.description);
    if (!port.target.empty()) line("Points to ", port.target);
    line("Manufacturer: ", port.manufacturer);
    if (port.vendor_id && port.product_id) line("USB id: ", hex4(*port.vendor_id) + ":" + hex4(*port.product_id));
    if (port.interface_number) line("USB interface: ", std::to_string(*port.interface_number));
    line("Serial number: ", port.serial_number);
    if (const std::string role = simcom_port_role(port); !role.empty()) {
        line("SIMCom module port: ", role);
    } else if (port.vendor_id == kSimcomVendorId) {
        line("SIMCom module port: ", "function not known");
    }
    return tip;
}

}  // namespace talvero::link
