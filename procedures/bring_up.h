#pragma once
// Network bring-up: check the module and SIM, poll the signal until the module reports a
// value other than 99, ask for the APN, define packet data context 1 with it, then poll the
// registration until the module is on the network (procedures/registration.h).

#include "link/at_exchange.h"
#include "procedures/network_steps.h"
#include "procedures/timings.h"
#include "text/log_record.h"

#include <functional>
#include <optional>
#include <string>

namespace talvero::procedures {

// Body of the bring-up worker. ask_apn is called once, on this thread, when a signal value
// other than 99 has been read: it has the operator asked on the UI thread and returns the
// APN given, or nullopt when the operator cancelled (or the procedure is over meanwhile).
// The signal poll gives up after signal_poll_limit without a signal, the registration poll
// after registration_poll_limit without a registration.
void bring_up(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t,
              const std::function<std::optional<std::string>()>& ask_apn);

}  // namespace talvero::procedures
