#pragma once
// The module's app network: the PDP context its own TCP/IP stack (and so its HTTP client)
// runs on, brought up with AT+CNACT=0,1. An attached module with an address for context 1
// can still have it down (seen on a SIM7080G woken from sleep), so the HTTP sequence asks.
// Pure: no queue, no clock.

#include "procedures/line_scanner.h"

#include <string_view>

namespace talvero::procedures {

// Whether the answer to AT+CNACT? shows app context 0 active: a whole line
// "+CNACT: 0,1" (with or without its address after a comma). The module lists all four
// contexts, one line each; status 0 is off and 2 is still in operation.
bool app_network_listed_active(std::string_view answer);

enum class AppNetworkReport {
    none,      // no report on context 0 yet
    active,    // "+APP PDP: 0,ACTIVE"
    deactive,  // "+APP PDP: 0,DEACTIVE": activation failed, or the network dropped it
};

// Finds the module's first report on app context 0 in text that comes in pieces. It comes
// after AT+CNACT=0,1's OK, often in the same second, sometimes much later.
class AppNetworkScanner {
public:
    AppNetworkReport feed(std::string_view piece);

private:
    LineScanner lines_;
};

}  // namespace talvero::procedures
