#include "procedures/bring_up.h"

#include "procedures/text_checks.h"

#include <thread>

namespace talvero::procedures {

using text::LogKind;

std::string define_context_command(std::string_view apn)
{
    return "AT+CGDCONT=1,\"IP\",\"" + std::string(apn) + "\"";
}

void bring_up(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t,
              const std::function<void()>& request_apn_prompt)
{
    // Their outcomes are logged by the exchange; the poll starts whatever they return.
    at.send_at_wait_retry("AT");
    at.send_at_wait_retry("ATE0");
    at.send_at_wait_retry("AT+CPIN?");
    log.log(LogKind::Info, "Checking signal...");

    // No stop on Disconnect, by design: after one each send finds no port and the cycles go
    // on every 2 s, and after the next Connect they resume on the new port. Only the
    // window's close ends the poll early.
    while (!at.shutting_down()) {
        at.send_at("AT+CSQ");
        std::this_thread::sleep_for(t.csq_before_drain);
        const std::string text = at.drain_responses();
        if (text.find("+CSQ:") == std::string::npos) {
            std::this_thread::sleep_for(t.csq_no_answer_pause);
            continue;
        }
        const int rssi = read_signal_value(text);
        log.log(LogKind::Info, "Signal RSSI: " + std::to_string(rssi));
        if (rssi == 99) {
            log.log(LogKind::Warn, "No signal yet... waiting...");
            std::this_thread::sleep_for(t.csq_no_signal_pause);
            continue;
        }
        log.log(LogKind::Info, "Signal detected (RSSI=" + std::to_string(rssi) + ")");
        request_apn_prompt();
        return;
    }
}

}  // namespace talvero::procedures
