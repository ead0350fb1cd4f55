#pragma once
// The module's file system (AT+CFS*), its TLS settings (AT+CSSLCFG, AT+SHSSL) and its clock
// (AT+CCLK): what an HTTPS connection needs before AT+SHCONN.

#include "tools/modem/command_parts.h"

namespace talvero::sim::detail {

Reply at_cfsinit(ModuleState& st, const Scenario& sc, const Command& c);
Reply at_cfsterm(ModuleState& st, const Scenario& sc, const Command& c);
Reply at_cfswfile(ModuleState& st, const Scenario& sc, const Command& c);
Reply at_cfsgfis(ModuleState& st, const Scenario& sc, const Command& c);
Reply at_cfsdfile(ModuleState& st, const Scenario& sc, const Command& c);
Reply at_cfsgfrs(ModuleState& st, const Scenario& sc, const Command& c);
Reply at_csslcfg(ModuleState& st, const Scenario& sc, const Command& c);
Reply at_shssl(ModuleState& st, const Scenario& sc, const Command& c);
Reply at_cclk(ModuleState& st, const Scenario& sc, const Command& c);

// Whether the TLS handshake of AT+SHCONN to the https:// URL held succeeds.
bool tls_handshake_passes(const ModuleState& st, const Scenario& sc);

}  // namespace talvero::sim::detail
