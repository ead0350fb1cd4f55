#pragma once
// A command the operator typed: a waited command as any other, but a read (AT+SHREAD) keeps
// its turn until its data has come, so that a body holding "OK" or "ERROR" cannot end the
// wait of the command typed next.

#include "link/at_exchange.h"
#include "procedures/timings.h"
#include "text/log_record.h"

#include <string_view>

namespace talvero::procedures {

void typed_command(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t, std::string_view cmd);

}  // namespace talvero::procedures
