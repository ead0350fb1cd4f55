#pragma once
// Network bring-up: check the module and SIM, poll the signal until the module reports a
// value other than 99, then hand the APN prompt to the UI thread.

#include "link/at_exchange.h"
#include "procedures/timings.h"
#include "text/log_record.h"

#include <functional>
#include <string>

namespace talvero::procedures {

// Body of the bring-up worker. request_apn_prompt is called once, on this thread, when
// a signal value other than 99 has been read; it must hand the prompt to the UI thread
// and return. The worker has no time limit: it ends then, or when the window closes.
void bring_up(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t,
              const std::function<void()>& request_apn_prompt);

// The command that defines packet data context 1 with apn, exactly as typed.
std::string define_context_command(std::string_view apn);

}  // namespace talvero::procedures
