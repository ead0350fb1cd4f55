#include "procedures/http_request.h"

#include "procedures/app_network.h"
#include "procedures/bring_up.h"
#include "procedures/http_result.h"
#include "procedures/read_data.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace talvero::procedures {

using text::LogKind;
using Clock = std::chrono::steady_clock;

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

// The most one read asks for, and the body length the module is asked to keep: some
// firmware refuses 2048 (SIM7000E firmware refused 1024 and took 64; a driver library gives
// 1024 as the SIM7070G's maximum), and then 1024 is asked for.
constexpr std::uint64_t kReadWindow = 2048;
constexpr std::uint64_t kSmallReadWindow = 1024;

std::string read_command(std::uint64_t length)
{
    return "AT+SHREAD=0," + std::to_string(length);
}

// After AT+CGPADDR: the module's HTTP client runs on its app network, which an attached
// module with an address can still have down. False when it cannot be had: the sequence ends.
bool bring_up_app_network(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t)
{
    const link::CommandOutcome listed = at.send_at_wait_retry("AT+CNACT?");
    if (listed && app_network_listed_active(listed.reply)) return true;
    const link::CommandOutcome activated = at.send_at_wait_retry("AT+CNACT=0,1");
    // The module refuses the activation of an app network that is already up.
    if (activated.outcome == link::Outcome::error) return true;
    AppNetworkReport report = AppNetworkReport::none;
    if (activated) {
        // Its report comes after the OK, with it or up to a minute later; nothing is sent
        // meanwhile.
        const auto ok_at = Clock::now();
        AppNetworkScanner scanner;
        report = scanner.feed(activated.reply);
        if (report == AppNetworkReport::none) {
            at.take_until(ok_at + t.app_network_wait, [&](std::string_view chunk) {
                report = scanner.feed(chunk);
                return report != AppNetworkReport::none;
            });
        }
    }
    if (report == AppNetworkReport::active) return true;
    log.log(LogKind::Error, "Failed to activate the app network.");
    return false;
}

// What `bytes` take on the line at `rate` bits per second, 8N1 (10 bits a byte).
milliseconds line_time(std::uint64_t bytes, std::uint32_t rate)
{
    if (rate == 0) return milliseconds(0);
    return milliseconds(bytes * 10 * 1000 / rate + 1);
}

// A read answered OK: its data follows the OK (often in a later read of the line), and is
// taken by its count before anything else is sent, so that none of it can end the wait of
// the next command, whatever it holds.
void take_read_data(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t,
                    const link::CommandOutcome& read, std::uint64_t requested)
{
    const auto ok_at = Clock::now();
    ReadDataTaker data;
    // The reply ends with the piece that held the OK, and may hold some of the data too.
    const std::string_view reply = read.reply;
    if (const std::size_t ok = reply.find("OK");
        ok != std::string_view::npos && data.feed(reply.substr(ok + 2)))
        return;
    // Room for the count line too.
    const auto deadline = ok_at + t.read_data_wait + line_time(requested + 32, at.line_rate());
    if (at.take_until(deadline, [&](std::string_view chunk) { return data.feed(chunk); })) return;
    if (at.shutting_down()) return;
    if (!data.saw_count()) {
        log.log(LogKind::Warn, "No +SHREAD: line came after the read's OK.");
    } else {
        log.log(LogKind::Warn, "The read's data came short: " + std::to_string(data.taken()) + " of " +
                                   std::to_string(data.expected()) + " bytes.");
    }
}

// A module answers the request with OK at once and gives its result later, as the line
// +SHREQ: "<method>",<status>,<length> after the server's round trip. It refuses a read
// sent before that line, and also one longer than the body it holds, so a refused read is
// made again, sized to the result: whether the line came with the request's answer, with
// the refusal or later, within the request's own limit counted from its OK. Some firmware
// also refuses a read sent too soon after the result, so a refused sized read is tried
// again a second later. A body of length 0 leaves nothing to read. A read never answered
// gets none of this: the exchange has had its say.
void read_after_result(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t,
                       Clock::time_point requested_at, const std::string& request_reply,
                       const std::string& read_reply, std::uint64_t window)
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
    const std::uint64_t n = std::min(result->length, window);
    for (int attempt = 1; attempt <= SIZED_READ_TRIES; ++attempt) {
        if (attempt > 1) std::this_thread::sleep_for(t.sized_read_retry_pause);
        const link::CommandOutcome sized = at.send_at_wait_retry(read_command(n), "OK", t.shread_timeout);
        if (sized) {
            take_read_data(at, log, t, sized, n);
            return;
        }
        if (sized.outcome != link::Outcome::error) return;
    }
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
    at.send_at_wait_retry("AT+CGATT=1");  // waits up to the attach's own maximum
    at.send_at_wait_retry(define_context_command(apn));
    if (!activate_context(at, log, t)) return;
    at.send_at_wait_retry("AT+CGPADDR");
    if (!bring_up_app_network(at, log, t)) return;
    at.send_at_wait_retry("AT+SHDISC");
    at.send_at_wait_retry("AT+SHINIT");
    at.send_at_wait_retry("AT+SHCONF=\"URL\",\"" + u + "\"");
    std::uint64_t window = kReadWindow;
    if (at.send_at_wait_retry("AT+SHCONF=\"BODYLEN\",2048").outcome == link::Outcome::error) {
        at.send_at_wait_retry("AT+SHCONF=\"BODYLEN\",1024");
        window = kSmallReadWindow;
    }
    at.send_at_wait_retry("AT+SHCONF=\"HEADERLEN\",350");
    if (!at.send_at_wait_retry("AT+SHCONN")) {  // waits up to the connection's own maximum
        log.log(LogKind::Error, "HTTP connection failed (SHCONN ERROR).");
        return;
    }
    const link::CommandOutcome request =
        at.send_at_wait_retry("AT+SHREQ=\"" + u + "\",1", "OK", t.shreq_timeout);
    const auto requested_at = Clock::now();  // its OK has just been taken
    const link::CommandOutcome read = at.send_at_wait_retry(read_command(window), "OK", t.shread_timeout);
    if (read) {
        take_read_data(at, log, t, read, window);
    } else if (read.outcome == link::Outcome::error && request.outcome == link::Outcome::awaited) {
        read_after_result(at, log, t, requested_at, request.reply, read.reply, window);
    }
    at.send_at_wait_retry("AT+SHDISC");
    log.log(LogKind::Info, "HTTP sequence complete.");
}

}  // namespace talvero::procedures
