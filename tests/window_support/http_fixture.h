#pragma once
// The HTTP sequence through the real window: the command lines it sends, and what the
// module's record says of them (its two prompts: window_support/modal.h). Shared by the
// end-to-end tests.

#include "tests/window_support/modal.h"
#include "tools/modem/modem_sim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvero::test {

inline const std::string ARROW = "\u2192";

// The module's app network at the start of a sequence: up (the sequence only asks), or down
// (it asks, then activates it), as on a module fresh from power-up.
enum class AppNetwork { up, down };

// The sequence's command lines, in order, when every command is answered.
inline std::vector<std::string> http_table(const std::string& url, const std::string& apn,
                                           AppNetwork app = AppNetwork::down)
{
    std::vector<std::string> t = {"AT",
                                  "ATE0",
                                  "AT+CPIN?",
                                  "AT+CREG?",
                                  "AT+CGATT=1",
                                  "AT+CGDCONT=1,\"IP\",\"" + apn + "\"",
                                  "AT+CGACT=1,1",
                                  "AT+CGACT?",
                                  "AT+CGPADDR",
                                  "AT+CNACT?",
                                  "AT+SHDISC",
                                  "AT+SHINIT",
                                  "AT+SHCONF=\"URL\",\"" + url + "\"",
                                  "AT+SHCONF=\"BODYLEN\",2048",
                                  "AT+SHCONF=\"HEADERLEN\",350",
                                  "AT+SHCONN",
                                  "AT+SHREQ=\"" + url + "\",1",
                                  "AT+SHREAD=0,2048",
                                  "AT+SHDISC"};
    if (app == AppNetwork::down) t.insert(t.begin() + 10, "AT+CNACT=0,1");
    return t;
}

// In the wire record of a sequence that got as far as the read, on a module whose app
// network the sequence brought up.
inline constexpr std::size_t REQUEST_LINE = 17, READ_LINE = 18, SEQUENCE_LINES = 20;

// The module's later lines that are request results (it also reports its app network).
inline std::vector<sim::UnsolicitedLine> results_of_requests(const sim::Record& rec)
{
    std::vector<sim::UnsolicitedLine> out;
    for (const auto& u : rec.unsolicited) {
        if (u.text.rfind("+SHREQ:", 0) == 0) out.push_back(u);
    }
    return out;
}

// The time the module finished writing its final result to the line at index line.
inline sim::Clock::time_point result_written(const sim::Record& rec, std::size_t line)
{
    for (const auto& r : rec.results) {
        if (r.line == line) return r.written;
    }
    ADD_FAILURE() << "no final result for line " << line;
    return {};
}

inline std::string result_line(int status, const std::string& body)
{
    return "+SHREQ: \"GET\"," + std::to_string(status) + "," + std::to_string(body.size());
}

inline std::string answered(const std::string& cmd, const std::string& how = "OK")
{
    return (how == "OK" ? "[INFO] '" : "[WARN] '") + cmd + "' " + ARROW + " " + how + " (attempt 1)";
}

}  // namespace talvero::test
