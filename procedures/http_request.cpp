#include "procedures/http_request.h"

#include "procedures/bring_up.h"

#include <string>
#include <thread>

namespace talvero::procedures {

using console::LogKind;

namespace {

// Step 7: up to CGACT_RETRIES attempts to see "+CGACT: 1,1" in the drained text.
bool activate_context(link::AtExchange& at, console::LogSink& log)
{
    const Timings& t = at.timings();
    for (int i = 1; i <= CGACT_RETRIES; ++i) {
        if (at.shutting_down()) return false;
        at.send_at("AT+CGACT=1,1");
        std::this_thread::sleep_for(t.cgact_after_activate);
        at.send_at("AT+CGACT?");
        std::this_thread::sleep_for(t.cgact_after_query);
        if (at.drain_responses().find("+CGACT: 1,1") != std::string::npos) {
            log.log(LogKind::Info, "PDP context active after " + std::to_string(i) + " tries.");
            return true;
        }
        log.log(LogKind::Warn, "PDP not active yet (attempt " + std::to_string(i) + ")");
        std::this_thread::sleep_for(t.cgact_retry_pause);
    }
    log.log(LogKind::Error, "Failed to activate PDP context.");
    return false;
}

}  // namespace

void http_request(link::AtExchange& at, console::LogSink& log, std::string_view url,
                  std::string_view apn)
{
    const Timings& t = at.timings();
    const std::string u(url);
    // Outcomes of these steps are logged by the exchange and otherwise ignored: the
    // sequence goes on whatever they return.
    at.send_at_wait_retry("AT");
    at.send_at_wait_retry("ATE0");
    at.send_at_wait_retry("AT+CPIN?");
    at.send_at_wait_retry("AT+CREG?");
    at.send_at_wait_retry("AT+CGATT=1");
    at.send_at_wait_retry(define_context_command(apn));
    if (!activate_context(at, log)) return;
    at.send_at_wait_retry("AT+CGPADDR");
    at.send_at_wait_retry("AT+SHDISC");
    at.send_at_wait_retry("AT+SHINIT");
    at.send_at_wait_retry("AT+SHCONF=\"URL\",\"" + u + "\"");
    at.send_at_wait_retry("AT+SHCONF=\"BODYLEN\",2048");
    at.send_at_wait_retry("AT+SHCONF=\"HEADERLEN\",350");
    if (!at.send_at_wait_retry("AT+SHCONN")) {
        log.log(LogKind::Error, "HTTP connection failed (SHCONN ERROR).");
        return;
    }
    at.send_at_wait_retry("AT+SHREQ=\"" + u + "\",1", "OK", t.shreq_timeout);
    at.send_at_wait_retry("AT+SHREAD=0,2048", "OK", t.shread_timeout);
    at.send_at_wait_retry("AT+SHDISC");
    log.log(LogKind::Info, "HTTP sequence complete.");
}

}  // namespace talvero::procedures
