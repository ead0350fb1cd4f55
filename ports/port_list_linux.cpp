/*
 * Builds the port list from two sources: the ports Qt reports, completed from sysfs, and then, on
 * Linux, links in /dev that lead to pseudo-terminals. Both pass through one filter that compares
 * resolved paths, so the order of the sources decides which entry of a device is kept.
 */
#include "ports/port_list.h"

#include "ports/sysfs.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace talvero::ports {

namespace fs = std::filesystem;

namespace {

bool is_pseudo_terminal(const fs::path& target)
{
    // Slaves live in /dev/pts; /dev/ptmx is the multiplexer, not a port.
    const std::string s = target.generic_string();
    // The prefix is 9 characters long, so "/dev/pts/3" passes and the bare directory does not.
    return s.rfind("/dev/pts/", 0) == 0 && s.size() > 9;
}

// Resolves links so that two names of one device compare equal. A name that cannot be resolved
// stands for itself.
std::string identity(const std::string& name)
{
    std::error_code ec;
    const fs::path real = fs::canonical(name, ec);
    return ec ? name : real.string();
}

}  // namespace

std::vector<std::string> virtual_serial_ports(const std::string& dev_dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    // With ec given, a directory that cannot be opened yields no entries instead of an exception.
    for (const auto& entry : fs::directory_iterator(dev_dir, ec)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("tty", 0) != 0) continue;
        std::error_code link_ec;
        if (!entry.is_symlink(link_ec)) continue;
        const fs::path real = fs::canonical(entry.path(), link_ec);
        // A link whose target is gone fails to resolve and is left out.
        if (link_ec || !is_pseudo_terminal(real)) continue;
        out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<PortInfo> list_serial_ports()
{
    std::vector<PortInfo> ports;
    std::set<std::string> seen;
    auto add = [&](PortInfo info) {
        // The first entry of a device wins: with /dev/ttyA and /dev/ttyB both leading to
        // /dev/pts/3, only /dev/ttyA is listed, as the links come sorted.
        if (info.name.empty() || !seen.insert(identity(info.name)).second) return;
        ports.push_back(std::move(info));
    };
    for (const QSerialPortInfo& q : QSerialPortInfo::availablePorts()) {
        PortInfo info;
        info.name = q.systemLocation().toStdString();
        info.description = q.description().toStdString();
        info.manufacturer = q.manufacturer().toStdString();
        // Left unset when Qt has no id, so that add_sysfs_details can still supply it.
        if (q.hasVendorIdentifier()) info.vendor_id = q.vendorIdentifier();
        if (q.hasProductIdentifier()) info.product_id = q.productIdentifier();
        info.serial_number = q.serialNumber().toStdString();
        // Qt does not tell which USB interface a port belongs to: which of a module's
        // ports takes AT commands depends on it.
        add_sysfs_details(info, q.portName().toStdString());
        add(std::move(info));
    }
#if defined(__linux__)
    for (const std::string& name : virtual_serial_ports()) {
        PortInfo info;
        info.name = name;
        info.target = identity(name);
        info.description = "Virtual serial port";
        add(std::move(info));
    }
#endif
    return ports;
}

}  // namespace talvero::ports
