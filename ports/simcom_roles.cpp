#include "ports/simcom_roles.h"

#include <string>

namespace talvero::ports {

namespace {

// The ports of SIMCom's USB compositions, by product id and USB interface number. Source:
// ModemManager's SimTech port rules (src/plugins/simtech/77-mm-simtech-port-types.rules),
// which took them from SimTech's Windows driver .inf files. Interfaces not listed are no
// serial port of the module's, or of no known use.
struct KnownPort {
    std::uint16_t product;
    int interface;
    SimcomRole role;
};
using R = SimcomRole;
constexpr KnownPort kSimcomPorts[] = {
    // SIM7070, SIM7080, SIM7090: default layout.
    {0x9205, 0, R::diagnostics},
    {0x9205, 1, R::gnss},
    {0x9205, 2, R::at},
    {0x9205, 3, R::at_and_ppp},
    // SIM7070, SIM7080, SIM7090: second layout.
    {0x9206, 0, R::diagnostics},
    {0x9206, 1, R::gnss},
    {0x9206, 2, R::at},
    {0x9206, 5, R::at_and_ppp},
    // SIM7000, SIM7100, SIM7600.
    {0x9001, 0, R::diagnostics},
    {0x9001, 1, R::gnss},
    {0x9001, 2, R::at},
    {0x9001, 3, R::at_and_ppp},
    {0x9001, 4, R::audio},
};

// The words of SimTech's Windows driver names ("SimTech HS-USB AT Port 9001"), for a port
// whose interface is not in the table.
struct DriverWord {
    const char* word;
    SimcomRole role;
};
constexpr DriverWord kDriverWords[] = {
    {"AT Port", R::at},       {"NMEA", R::gnss},   {"Diagnostic", R::diagnostics},
    {"Modem", R::at_and_ppp}, {"Audio", R::audio},
};

}  // namespace

SimcomRole simcom_port_role(const PortInfo& port)
{
    if (port.vendor_id != kSimcomVendorId) return SimcomRole::not_simcom;
    if (port.product_id && port.interface_number) {
        for (const KnownPort& k : kSimcomPorts) {
            if (k.product == *port.product_id && k.interface == *port.interface_number) return k.role;
        }
    }
    for (const DriverWord& w : kDriverWords) {
        if (port.description.find(w.word) != std::string::npos) return w.role;
    }
    return SimcomRole::unknown;
}

}  // namespace talvero::ports
