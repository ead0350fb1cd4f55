#pragma once
// Which function a SIMCom module's serial port serves, from its USB product id and
// interface number, or from the words of its Windows driver name. No I/O.

#include "ports/port_list.h"

#include <cstdint>

namespace talvero::ports {

inline constexpr std::uint16_t kSimcomVendorId = 0x1E0E;

enum class SimcomRole {
    not_simcom,  // another vendor's port, or none that can be told
    unknown,     // a SIMCom port whose function cannot be told
    diagnostics,
    gnss,        // NMEA sentences
    at,          // AT commands: the port this program wants
    at_and_ppp,  // AT commands and PPP data
    audio,
};

SimcomRole simcom_port_role(const PortInfo& port);

}  // namespace talvero::ports
