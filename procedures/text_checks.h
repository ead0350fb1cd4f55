#pragma once
// Reading the module's signal answer, and checking operator text before it goes into a
// quoted parameter of a command line.

#include <optional>
#include <string>
#include <string_view>

namespace talvero::procedures {

// The signal value of the last complete "+CSQ: <rssi>,<ber>" answer in text: the field
// before its comma, trimmed, a decimal integer (optional sign, leading zeros allowed).
// 99 (no signal known) when there is no complete answer.
int read_signal_value(std::string_view text);

// Why text may not go into a quoted command parameter: a double quote would end the
// parameter and a control character (U+0000-U+001F, U+007F) could split or alter the
// command line. nullopt when the text is fine. what names the field ("APN", "URL").
std::optional<std::string> quoted_parameter_problem(std::string_view text, std::string_view what);

}  // namespace talvero::procedures
