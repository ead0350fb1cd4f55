/*
 * Joins two sources into one list: the ports Qt reports and, on Linux, links in /dev that lead to
 * a pseudo-terminal. Both pass one filter keyed on the resolved path, so a device with two names
 * keeps the one added first, and Qt's go first.
 */
#include "link/port_list.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace talvero::link {

namespace fs = std::filesystem;

namespace {

bool is_pseudo_terminal(const fs::path& target)
{
    // Slaves live in /dev/pts; /dev/ptmx is the multiplexer, not a port.
    const std::string s = target.generic_string();
    // The prefix is 9 characters long, so "/dev/pts/3" (10) passes and the bare prefix does not.
    return s.rfind("/dev/pts/", 0) == 0 && s.size() > 9;
}

std::string identity(const std::string& name)
{
    std::error_code ec;
    const fs::path real = fs::canonical(name, ec);
    // A name that cannot be resolved is compared by its own spelling.
    return ec ? name : real.string();
}

}  // namespace

std::vector<std::string> virtual_serial_ports(const std::string& dev_dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dev_dir, ec)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("tty", 0) != 0) continue;
        std::error_code link_ec;
        if (!entry.is_symlink(link_ec)) continue;
        const fs::path real = fs::canonical(entry.path(), link_ec);
        // A dangling link fails to resolve and is skipped.
        if (link_ec || !is_pseudo_terminal(real)) continue;
        out.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting also settles which of two links to one terminal
    // get_serial_ports() keeps.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> get_serial_ports()
{
    std::vector<std::string> names;
    std::set<std::string> seen;
    auto add = [&](const std::string& name) {
        if (name.empty() || !seen.insert(identity(name)).second) return;
        names.push_back(name);
    };
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#if defined(_WIN32)
        add(info.portName().toStdString());
#else
        add(info.systemLocation().toStdString());
#endif
    }
#if defined(__linux__)
    for (const std::string& name : virtual_serial_ports()) add(name);
#endif
    return names;
}

}  // namespace talvero::link
