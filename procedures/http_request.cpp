#include "procedures/http_request.h"

#include "procedures/http_read.h"
#include "procedures/network_steps.h"
#include "procedures/steps.h"

#include <chrono>
#include <string>

namespace talvero::procedures {

using text::LogKind;
using Clock = std::chrono::steady_clock;

namespace {

enum class End {
    early,         // a failed step ended it, with its own line; or it is over
    body,          // through to AT+SHDISC, the body read (or the result gave a length of 0)
    without_body,  // through to AT+SHDISC, without the body
};

// The sequence up to its last line; ca for an https:// URL, else null.
End run(Steps& s, const std::string& url, std::string_view apn, const CaCertificate* ca)
{
    // Outcomes of these steps are logged by the exchange and otherwise ignored: the
    // sequence goes on whatever they return.
    check_module(s);
    s.wait("AT+CREG?");
    s.wait("AT+CGATT=1");  // waits up to the attach's own maximum
    s.wait(define_context_command(apn));
    if (!activate_context(s)) return End::early;
    s.wait("AT+CGPADDR");
    if (!bring_up_app_network(s)) return End::early;
    s.wait("AT+SHDISC");
    s.wait("AT+SHINIT");
    s.wait("AT+SHCONF=\"URL\",\"" + url + "\"");
    std::uint64_t window = kReadWindow;
    if (s.wait("AT+SHCONF=\"BODYLEN\"," + std::to_string(kReadWindow)).outcome == link::Outcome::error) {
        s.wait("AT+SHCONF=\"BODYLEN\"," + std::to_string(kSmallReadWindow));
        window = kSmallReadWindow;
    }
    s.wait("AT+SHCONF=\"HEADERLEN\",350");
    if (ca && !set_up_https(s, *ca, https_host(url).value_or(""))) return End::early;
    const link::CommandOutcome connected = s.wait("AT+SHCONN");  // waits up to the connection's own maximum
    if (s.over()) return End::early;
    if (!connected) {
        s.log.log(LogKind::Error, "HTTP connection failed (SHCONN ERROR).");
        if (ca) s.log.log(LogKind::Info, kTlsRefusedAdvice);
        return End::early;
    }
    // The result is heard from before the request goes out: it may come with its OK.
    ResultListener result(s.at);
    const link::CommandOutcome request = s.wait("AT+SHREQ=\"" + url + "\",1", "OK", s.t.shreq_timeout);
    const auto requested_at = Clock::now();  // its OK has just come
    bool body = false;
    if (!s.over()) {
        const ReadEnd first = read_body(s, window);
        body = first == ReadEnd::body;
        if (first == ReadEnd::refused && request) body = read_after_result(s, result, requested_at, window);
    }
    s.wait("AT+SHDISC");
    return body ? End::body : End::without_body;
}

}  // namespace

void http_request(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t, std::string_view url,
                  std::string_view apn, const std::optional<CaCertificate>& ca)
{
    const bool https = is_https(url);
    if (https && (!ca || !https_host(url))) {
        log.log(LogKind::Error, "HTTPS needs a host in the URL and a CA certificate: nothing was sent.");
        return;
    }
    Steps s(at, log, t);
    const End end = run(s, std::string(url), apn, https ? &*ca : nullptr);
    if (s.over()) return s.end();
    if (end == End::body) log.log(LogKind::Info, "HTTP sequence complete.");
    if (end == End::without_body) log.log(LogKind::Warn, "HTTP sequence ended without the body.");
    s.end(true);
}

}  // namespace talvero::procedures
