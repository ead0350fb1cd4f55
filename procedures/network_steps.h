#pragma once
// The network's steps: the module and SIM check, which both procedures begin with, and the
// HTTP request's attach with context 1 defined and activated and the module's app network,
// the same for http:// and https://.

#include "procedures/steps.h"

#include <string>
#include <string_view>

namespace talvero::procedures {

// AT, ATE0 and AT+CPIN?; their outcomes are logged by the exchange and otherwise not used.
void check_module(Steps& s);

// The command that defines packet data context 1 with apn, exactly as typed.
std::string define_context_command(std::string_view apn);

// Up to CGACT_RETRIES attempts to see "+CGACT: 1,1" after activating context 1: each
// attempt sends AT+CGACT=1,1, pauses, sends AT+CGACT?, pauses and reads what came, holding
// the turn throughout. False when it never came ("Failed to activate PDP context.", logged)
// or the procedure is over.
bool activate_context(Steps& s);

// After AT+CGPADDR: the module's HTTP client runs on its app network, which an attached
// module with an address can still have down. False when it cannot be had ("Failed to
// activate the app network.", logged) or the procedure is over.
bool bring_up_app_network(Steps& s);

}  // namespace talvero::procedures
