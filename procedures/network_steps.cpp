#include "procedures/network_steps.h"

#include "procedures/app_network.h"

#include <string>

namespace talvero::procedures {

using text::LogKind;
using Clock = std::chrono::steady_clock;

void check_module(Steps& s)
{
    s.wait("AT");
    s.wait("ATE0");
    s.wait("AT+CPIN?");
}

std::string define_context_command(std::string_view apn)
{
    return "AT+CGDCONT=1,\"IP\",\"" + std::string(apn) + "\"";
}

bool activate_context(Steps& s)
{
    link::AtExchange& at = s.at;
    for (int i = 1; i <= CGACT_RETRIES; ++i) {
        if (s.over()) return false;
        std::string answers;
        {
            // The two commands and their pauses are one group: nothing else goes out between
            // them, and what is read is what came after this attempt's first command. A stop
            // sends nothing more, once what was sent has had its pause.
            const auto turn = at.take_turn();
            if (!turn) return false;
            link::AtExchange::Collector heard(at);
            at.send_at("AT+CGACT=1,1");
            if (!at.settle(s.t.cgact_after_activate) || s.over()) return false;
            at.send_at("AT+CGACT?");
            if (!at.settle(s.t.cgact_after_query) || s.over()) return false;
            answers = heard.take();
        }
        if (answers.find("+CGACT: 1,1") != std::string::npos) {
            s.log.log(LogKind::Info, "PDP context active after " + std::to_string(i) + " tries.");
            return true;
        }
        s.log.log(LogKind::Warn, "PDP not active yet (attempt " + std::to_string(i) + ")");
        if (!at.pause(s.t.cgact_retry_pause)) return false;
    }
    s.log.log(LogKind::Error, "Failed to activate PDP context.");
    return false;
}

bool bring_up_app_network(Steps& s)
{
    const link::CommandOutcome listed = s.wait("AT+CNACT?");
    if (s.over()) return false;
    if (listed && app_network_listed_active(listed.reply)) return true;

    // Listening before the activation goes out: its report comes with its OK or up to a
    // minute later, and other commands may go meanwhile (they hear it too).
    AppNetworkScanner scanner;
    AppNetworkReport report = AppNetworkReport::none;
    const auto listener = s.at.listen([&](std::string_view piece) {
        report = scanner.feed(piece);
        return report != AppNetworkReport::none;
    });
    const link::CommandOutcome activated = s.wait("AT+CNACT=0,1");
    // The module refuses the activation of an app network that is already up.
    if (activated.outcome == link::Outcome::error) return true;
    if (activated) s.at.wait(*listener, Clock::now() + s.t.app_network_wait);
    if (s.over()) return false;
    const AppNetworkReport got = listener->locked([&] { return report; });
    if (got == AppNetworkReport::active) return true;
    s.log.log(LogKind::Error, "Failed to activate the app network.");
    return false;
}

}  // namespace talvero::procedures
