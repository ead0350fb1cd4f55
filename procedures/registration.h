#pragma once
// Whether the module is on the network: after the APN, Connect GSM polls AT+CEREG? (LTE-M,
// NB-IoT) and AT+CGREG? (the GPRS fallback) until one of them says home or roaming. A signal
// is no registration: a SIM7080G has shown +CSQ: 29,99 with both at 0,2 (searching) for ever.

#include "procedures/line_scanner.h"
#include "procedures/steps.h"
#include "text/answer_registration.h"

#include <optional>
#include <string_view>

namespace talvero::procedures {

enum class NetworkState {
    home,     // <stat> 1
    roaming,  // <stat> 5
    denied,   // 3 in both, or in one while the other is not registered (0)
    not_yet,  // anything else: not registered, searching (2), unknown (4), no answer
};

// The state two answers of one poll say: CEREG's registration first, then CGREG's.
NetworkState judge_registration(std::optional<int> eps, std::optional<int> gprs);

// The <stat> of the answer to the read command of prefix in reply (the answer's form only:
// "+CEREG: <n>,<stat>[,...]"), or nullopt when reply holds none.
std::optional<int> answered_stat(std::string_view reply, text::RegistrationPrefix prefix);

// The lines the module sends by itself when its registration changes ("+CEREG: <stat>[,...]",
// "+CGREG: ..."), in text that comes in pieces: the newest of each prefix since the last
// clear(). Answers to the read commands are not of this form and are left alone.
class UnsolicitedRegistration {
public:
    void feed(std::string_view piece);
    void clear();
    // Home or roaming when the newest line of either prefix said so (CEREG's first).
    std::optional<NetworkState> registered() const;

private:
    LineScanner lines_;
    std::optional<int> eps_, gprs_;
};

// Polls until registered (true: "Registered on the network (home)." or "(roaming).", logged).
// False when the network denied it ("Registration denied by the network."), when the poll
// gave up after registration_poll_limit (a WARN line), or when the procedure is over.
bool wait_for_registration(Steps& s);

}  // namespace talvero::procedures
