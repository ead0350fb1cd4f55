#pragma once
// HTTP request sequence: attach, define and activate packet data context 1, then drive
// the module's own HTTP client through connect, request, read and disconnect. Only the
// result line is parsed, to size a read the module refused; the body reaches the operator
// as RX lines.

#include "link/at_exchange.h"
#include "procedures/timings.h"
#include "text/log_record.h"

#include <string_view>

namespace talvero::procedures {

// Body of the HTTP worker, with url and apn exactly as typed.
void http_request(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t, std::string_view url,
                  std::string_view apn);

}  // namespace talvero::procedures
