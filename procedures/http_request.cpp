#include "procedures/http_request.h"

#include "procedures/bring_up.h"

#include <chrono>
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

constexpr std::string_view kReadCommand = "AT+SHREAD=0,2048";
constexpr std::string_view kResultLine = "+SHREQ:";

// A module answers the request with OK at once and gives its result later, as a "+SHREQ:"
// line after the server's round trip; a read sent before that line is refused with ERROR.
// Then wait for the line, within the request's own limit counted from its OK, and read
// once more. A result that came before the refusal leaves nothing to wait for (the module
// had nothing to give, e.g. a length of 0): the sequence goes on as it is.
void read_after_result(link::AtExchange& at, console::LogSink& log,
                       std::chrono::steady_clock::time_point requested_at,
                       const std::string& request_reply, const std::string& read_reply)
{
    const std::size_t refused = read_reply.find("ERROR");
    if (refused == std::string::npos) return;  // unanswered: the exchange has had its say
    if ((request_reply + read_reply.substr(0, refused)).find(kResultLine) != std::string::npos) {
        return;
    }
    const Timings& t = at.timings();
    if (!at.wait_for_text(kResultLine, requested_at + t.shreq_timeout,
                          std::string_view(read_reply).substr(refused))) {
        log.log(LogKind::Warn, "No HTTP result from the module within 20 s.");
        return;
    }
    at.send_at_wait_retry(kReadCommand, "OK", t.shread_timeout);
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
    std::string request_reply, read_reply;
    const bool requested = at.send_at_wait_retry("AT+SHREQ=\"" + u + "\",1", "OK", t.shreq_timeout,
                                                 MAX_RETRIES, &request_reply);
    const auto requested_at = std::chrono::steady_clock::now();  // its OK has just been taken
    if (!at.send_at_wait_retry(kReadCommand, "OK", t.shread_timeout, MAX_RETRIES, &read_reply) &&
        requested) {
        read_after_result(at, log, requested_at, request_reply, read_reply);
    }
    at.send_at_wait_retry("AT+SHDISC");
    log.log(LogKind::Info, "HTTP sequence complete.");
}

}  // namespace talvero::procedures
