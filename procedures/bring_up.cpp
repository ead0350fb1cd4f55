#include "procedures/bring_up.h"

#include "procedures/registration.h"
#include "procedures/steps.h"
#include "procedures/text_checks.h"

#include <chrono>

namespace talvero::procedures {

using text::LogKind;
using Clock = std::chrono::steady_clock;

namespace {

// Polls AT+CSQ until a value other than 99; false when the poll gave up or is over.
bool wait_for_signal(Steps& s)
{
    link::AtExchange& at = s.at;
    const auto started = Clock::now();
    int unknown = 0;  // answers of 99 so far
    while (!s.over()) {
        if (Clock::now() - started >= s.t.signal_poll_limit) {
            s.log.log(LogKind::Warn, "No signal after " + std::to_string(kSignalPollSeconds) +
                                         " s: the signal poll has ended.");
            return false;
        }
        std::string text;
        {
            // The command, its pause and the read are one group; the pauses between cycles let
            // other commands go. A stop ends the poll after the group, which its answer is.
            const auto turn = at.take_turn();
            if (!turn) return false;
            link::AtExchange::Collector heard(at);
            at.send_at("AT+CSQ");
            if (!at.settle(s.t.csq_before_drain)) return false;
            text = heard.take();
        }
        if (s.over()) return false;
        if (text.find("+CSQ:") == std::string::npos) {
            at.pause(s.t.csq_no_answer_pause);
            continue;
        }
        const int rssi = read_signal_value(text);
        s.log.log(LogKind::Info, "Signal RSSI: " + std::to_string(rssi));
        if (rssi == 99) {
            s.log.log(LogKind::Warn, "No signal yet (" + std::to_string(++unknown) + ")... waiting...");
            at.pause(s.t.csq_no_signal_pause);
            continue;
        }
        s.log.log(LogKind::Info, "Signal detected (RSSI=" + std::to_string(rssi) + ")");
        return true;
    }
    return false;
}

}  // namespace

void bring_up(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t,
              const std::function<std::optional<std::string>()>& ask_apn)
{
    Steps s(at, log, t);
    // Their outcomes are logged by the exchange; the poll starts whatever they return.
    check_module(s);
    if (s.over()) return s.end();
    log.log(LogKind::Info, "Checking signal...");
    if (!wait_for_signal(s)) return s.end(!s.over());

    const std::optional<std::string> apn = ask_apn();
    if (s.over()) return s.end();
    if (!apn) {
        log.log(LogKind::Info, "APN entry cancelled.");
        return s.end(true);
    }
    log.log(LogKind::Info, "APN set to " + *apn);
    s.wait(define_context_command(*apn));
    if (s.over()) return s.end();
    wait_for_registration(s);
    s.end(!s.over());
}

}  // namespace talvero::procedures
