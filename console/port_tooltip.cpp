/*
 * Builds the tooltip as the port's name followed by one labelled line per known fact, leaving out
 * what is unknown.
 */
#include "console/port_tooltip.h"

#include <cstdio>

namespace talvero::console {

namespace {

// Zero-padded to four lower-case digits, the most a 16-bit value needs: 0x2c gives "002c".
std::string hex4(std::uint16_t v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", v);
    return buf;
}

}  // namespace

const char* simcom_role_words(ports::SimcomRole role)
{
    using R = ports::SimcomRole;
    switch (role) {
    case R::not_simcom: return nullptr;
    case R::unknown: return "function not known";
    case R::diagnostics: return "Diagnostics";
    case R::gnss: return "GNSS (NMEA)";
    case R::at: return "AT commands (the port for this program)";
    case R::at_and_ppp: return "AT commands and PPP data";
    case R::audio: return "Audio";
    }
    // Reached only by a value outside the enumerators; it then gets no role line, as not_simcom
    // does.
    return nullptr;
}

std::string port_tooltip(const ports::PortInfo& port)
{
    std::string tip = port.name;
    auto line = [&tip](const std::string& label, const std::string& value) {
        // An empty value drops its label too, so the tooltip has no bare "Serial number: " line.
        if (!value.empty()) tip.append("\n").append(label).append(value);
    };
    line("", port.description);
    if (!port.target.empty()) line("Points to ", port.target);
    line("Manufacturer: ", port.manufacturer);
    // Half an id is not shown: both numbers must be known.
    if (port.vendor_id && port.product_id)
        line("USB id: ", hex4(*port.vendor_id) + ":" + hex4(*port.product_id));
    if (port.interface_number) line("USB interface: ", std::to_string(*port.interface_number));
    line("Serial number: ", port.serial_number);
    if (const char* role = simcom_role_words(ports::simcom_port_role(port)))
        line("SIMCom module port: ", role);
    return tip;
}

}  // namespace talvero::console
