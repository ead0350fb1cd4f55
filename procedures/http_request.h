#pragma once
// HTTP request sequence: attach, define and activate packet data context 1, then drive
// the module's own HTTP client through connect, request, read and disconnect. Only the
// result line is parsed, to size a read the module refused; the body reaches the operator
// as RX lines. An https:// URL has the module's TLS set up before the connection
// (procedures/https_setup.h).

#include "link/at_exchange.h"
#include "procedures/https_setup.h"
#include "procedures/timings.h"
#include "text/log_record.h"

#include <optional>
#include <string_view>

namespace talvero::procedures {

// Body of the HTTP worker, with url and apn exactly as typed. An https:// URL needs ca, the
// certificate the server is checked against (without it nothing is sent); an http:// one
// leaves it unused.
void http_request(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t, std::string_view url,
                  std::string_view apn, const std::optional<CaCertificate>& ca = std::nullopt);

}  // namespace talvero::procedures
