#pragma once
// The tooltip of a port in the port list: what the platform knows about it, in words.

#include "ports/port_list.h"
#include "ports/simcom_roles.h"

#include <string>

namespace talvero::console {

// One line per fact known, the SIMCom role last.
std::string port_tooltip(const ports::PortInfo& port);

// What a SIMCom port is for, in the tooltip's words; nullptr for another vendor's port.
const char* simcom_role_words(ports::SimcomRole role);

}  // namespace talvero::console
