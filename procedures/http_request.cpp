#include "procedures/http_request.h"

#include "procedures/bring_up.h"
#include "procedures/http_result.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace talvero::procedures {

using text::LogKind;

namespace {

// Step 7: up to CGACT_RETRIES attempts to see "+CGACT: 1,1" in the drained text.
bool activate_context(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t)
{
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

constexpr std::uint64_t kReadWindow = 2048;  // the most one read asks for

std::string read_command(std::uint64_t length)
{
    return "AT+SHREAD=0," + std::to_string(length);
}

// A module answers the request with OK at once and gives its result later, as the line
// +SHREQ: "<method>",<status>,<length> after the server's round trip. It refuses a read
// sent before that line, and also one longer than the body it holds, so a refused read is
// made again once, sized to the result: whether the line came with the request's answer,
// with the refusal or later, within the request's own limit counted from its OK. A body
// of length 0 leaves nothing to read. A read never answered gets none of this: the
// exchange has had its say.
void read_after_result(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t,
                       std::chrono::steady_clock::time_point requested_at, const std::string& request_reply,
                       const std::string& read_reply)
{
    HttpResultScanner scanner;
    std::optional<HttpResult> result = scanner.feed(request_reply);
    if (!result) result = scanner.feed(read_reply);
    if (!result) {
        at.take_until(requested_at + t.shreq_timeout, [&](std::string_view chunk) {
            result = scanner.feed(chunk);
            return result.has_value();
        });
    }
    if (!result) {
        log.log(LogKind::Warn, "No HTTP result from the module within 20 s.");
        return;
    }
    if (result->length == 0) return;
    const std::uint64_t n = std::min(result->length, kReadWindow);
    at.send_at_wait_retry(read_command(n), "OK", t.shread_timeout);
}

}  // namespace

void http_request(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t, std::string_view url,
                  std::string_view apn)
{
    const std::string u(url);
    // Outcomes of these steps are logged by the exchange and otherwise ignored: the
    // sequence goes on whatever they return.
    at.send_at_wait_retry("AT");
    at.send_at_wait_retry("ATE0");
    at.send_at_wait_retry("AT+CPIN?");
    at.send_at_wait_retry("AT+CREG?");
    at.send_at_wait_retry("AT+CGATT=1");
    at.send_at_wait_retry(define_context_command(apn));
    if (!activate_context(at, log, t)) return;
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
    const link::CommandOutcome request =
        at.send_at_wait_retry("AT+SHREQ=\"" + u + "\",1", "OK", t.shreq_timeout);
    const auto requested_at = std::chrono::steady_clock::now();  // its OK has just been taken
    const link::CommandOutcome read =
        at.send_at_wait_retry(read_command(kReadWindow), "OK", t.shread_timeout);
    if (read.outcome == link::Outcome::error && request.outcome == link::Outcome::awaited) {
        read_after_result(at, log, t, requested_at, request.reply, read.reply);
    }
    at.send_at_wait_retry("AT+SHDISC");
    log.log(LogKind::Info, "HTTP sequence complete.");
}

}  // namespace talvero::procedures
