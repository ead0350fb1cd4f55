#pragma once
// What an operator can do when a serial device will not open: a paragraph put after the
// system's own description of the failure.

#include "serial/open_failure.h"

#include <string>
#include <vector>

namespace talvero::console {

// "\n\n" and a paragraph of advice, or empty text when there is nothing useful to add.
std::string open_failure_advice(const serial::OpenFailure& failure);

std::string permission_advice(const serial::AccessFacts& facts);
std::string busy_advice(const std::vector<serial::Holder>& holders);

// One line for the log when the port opened although other programs have it open too
// (root is exempt from their exclusive hold), naming them; empty text when none.
std::string shared_port_warning(const std::string& port, const std::vector<serial::Holder>& others);

}  // namespace talvero::console
