#pragma once
// The --log file: each session's record appended in time order, a received line at its CR,
// a final result and an unsolicited line when written.

#include <string>

#include "tools/modem/modem_sim.h"

namespace talvero::sim::program {

// Times in ms from origin. Says on standard error when the file cannot be written.
void write_session_log(const std::string& path, int session, const ModemSim& sim, Clock::time_point origin);

}  // namespace talvero::sim::program
