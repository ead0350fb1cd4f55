/*
 * Resolves a tty's device link to a real directory, climbs from there to the USB interface and
 * reads the device's details one level higher. The interface number replaces whatever the port
 * held, while the other fields are filled only if still empty. Nothing here reports an error: what
 * cannot be read leaves its field unset or empty.
 */
#include "ports/sysfs.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace talvero::ports {

namespace fs = std::filesystem;

namespace {

// Gives the first line without trailing blanks or carriage returns, and an empty string for a file
// that cannot be opened.
std::string read_line(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Takes bare hex digits without a prefix: "1e0e" gives 0x1E0E. An empty text or any other
// character gives no value, never a partial one.
std::optional<unsigned> read_hex(const fs::path& file)
{
    const std::string text = read_line(file);
    if (text.empty()) return std::nullopt;
    unsigned v = 0;
    for (char c : text) {
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v |= static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return v;
}

}  // namespace

void add_sysfs_details(PortInfo& port, const std::string& device_name, const std::string& sys_root)
{
    std::error_code ec;
    // A USB serial converter's tty hangs below its interface (ttyUSB: .../1-1:1.2/ttyUSB2),
    // a CDC-ACM tty's device is the interface itself (.../1-3:1.0); above the interface
    // lies the USB device with its ids.
    fs::path dir = fs::canonical(fs::path(sys_root) / "class/tty" / device_name / "device", ec);
    // No such tty, or one without a device behind it: the port stays untouched.
    if (ec) return;
    const fs::path top = fs::canonical(sys_root, ec);
    // Climbs at most three levels and stops at the sysfs root. From .../1-1:1.2/ttyUSB2 one step
    // reaches the interface; a CDC-ACM tty needs none.
    for (int depth = 0; depth < 3 && !dir.empty() && dir != top; ++depth, dir = dir.parent_path()) {
        if (fs::exists(dir / "bInterfaceNumber", ec)) break;
    }
    if (!fs::exists(dir / "bInterfaceNumber", ec)) return;  // not on USB (a built-in UART)
    if (auto n = read_hex(dir / "bInterfaceNumber")) port.interface_number = static_cast<int>(*n);
    // From .../1-1:1.2 this is .../1-1, which all interfaces of the device share.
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

}  // namespace talvero::ports
