#include "tools/modem/scenario.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "tools/modem/certificate.h"

namespace talvero::sim {

std::map<std::string, Millis> default_delays()
{
    using namespace std::chrono_literals;
    return {
        {"AT", 10ms},
        {"ATE", 10ms},
        {"ATI", 20ms},
        {"AT+CGMR", 20ms},
        {"AT+CGMM", 20ms},
        {"AT+CMEE", 10ms},
        {"AT+CPIN?", 40ms},
        {"AT+CSQ", 30ms},
        {"AT+CREG?", 30ms},
        {"AT+CEREG?", 30ms},
        {"AT+CGREG?", 30ms},
        {"AT+CGATT?", 30ms},
        {"AT+CGATT=1", 1500ms},  // a real attach; an attached module answers with the AT+CGATT? delay
        {"AT+CGATT=0", 800ms},
        {"AT+CGDCONT", 60ms},
        {"AT+CGACT=1", 1200ms},
        {"AT+CGACT=0", 400ms},
        {"AT+CGACT?", 40ms},
        {"AT+CGPADDR", 40ms},
        {"AT+CNCFG", 50ms},
        {"AT+CNACT", 60ms},
        {"AT+CNACT?", 40ms},
        {"+APP PDP", 1000ms},  // from the OK of AT+CNACT to its +APP PDP line
        // A connection takes seconds (7 s on HTTPS in one capture); a refusal came 25.4 s
        // after the command in another.
        {"AT+SHCONF", 30ms},
        {"AT+SHCONN", 2000ms},
        {"AT+SHCONN fail", 25000ms},
        // The TLS handshake: "7 s timeout for SHCONN seems to work ok" (HTTPS, SIM7080G); a
        // refused one is known only once it has run.
        {"AT+SHCONN https", 5000ms},
        {"AT+SHCONN https fail", 5000ms},
        {"AT+SHSTATE?", 30ms},
        {"AT+SHDISC", 150ms},
        {"AT+SHAHEAD", 20ms},
        {"AT+SHREQ", 60ms},
        {"+SHREQ", 900ms},  // from the OK of AT+SHREQ to its +SHREQ line
        {"AT+SHREAD", 40ms},
        {"+SHREAD data", 80ms},  // from a read's OK to its "+SHREAD: <n>" line and data, a write of their own
        {"AT+CFSINIT", 20ms},
        {"AT+CFSTERM", 20ms},
        {"AT+CFSWFILE", 30ms},       // to its DOWNLOAD prompt
        {"AT+CFSWFILE data", 50ms},  // from the file's last byte to the OK
        {"AT+CFSGFIS", 20ms},
        {"AT+CFSDFILE", 30ms},
        {"AT+CFSGFRS", 20ms},
        {"AT+CSSLCFG", 20ms},
        {"AT+CSSLCFG convert", 300ms},
        {"AT+SHSSL", 20ms},
        {"AT+CCLK", 20ms},
        {"ERROR", 10ms},  // unknown commands and refusals made before any work
    };
}

std::string default_body()
{
    return "talvero test page\r\n"
           "OK\r\n"
           "+SHREQ: \"GET\",200,5\r\n"
           "\r\n"
           "Gr\xC3\xBC\xC3\x9F"
           "e, 21\xC2\xB0"
           "C\r\n"
           "+CSQ: 99,99\n"
           "last line, no line break";
}

std::string sized_body(std::size_t size)
{
    std::string body;
    for (int n = 1; body.size() < size; ++n) {
        char line[48];
        std::snprintf(line, sizeof line, "line %06d of the talvero test body\r\n", n);
        body += line;
    }
    body.resize(size);
    return body;
}

std::vector<std::string> default_urcs()
{
    return {"RDY",
            "+CFUN: 1",
            "+CPIN: READY",
            "SMS Ready",
            "+CGEV: ME PDN ACT 1",
            "DST: 0",
            "*PSUTTZ: 23/03/12,22:09:23\",\"+04\",0",
            "+APP PDP: 0,DEACTIVE"};
}

std::string default_junk()
{
    // 0xFF, an overlong "/" (C0 AF), a lone continuation byte, an encoded surrogate and a
    // three-byte sequence cut after its second byte.
    const char bytes[] = {'\r',   '\n',   '\xFF', '\xC0', '\xAF', '#',  '\x80',
                          '\xED', '\xA0', '\x80', '\xE2', '\x82', '\r', '\n'};
    return std::string(bytes, sizeof bytes);
}

std::vector<RegistrationStep> parse_registration(std::string_view text)
{
    auto number = [](std::string_view digits, int& out) {
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        return !digits.empty() && ec == std::errc{} && ptr == digits.data() + digits.size();
    };
    std::vector<RegistrationStep> steps;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item =
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        const std::size_t x = item.find('x');
        RegistrationStep step;
        if (!number(item.substr(0, x), step.stat) ||
            (x != std::string_view::npos && !number(item.substr(x + 1), step.polls)))
            throw std::invalid_argument("expected STAT or STATxPOLLS, comma-separated (2x3,5), got \"" +
                                        std::string(item) + "\"");
        if (step.stat < 0 || step.stat > 5)
            throw std::invalid_argument(
                "no such state " + std::to_string(step.stat) +
                " (0 not registered, 1 home, 2 searching, 3 denied, 4 unknown, 5 roaming)");
        if (x != std::string_view::npos && step.polls < 1)
            throw std::invalid_argument("a step lasts one poll or more, got \"" + std::string(item) + "\"");
        const bool last = comma == std::string_view::npos;
        if (last && x != std::string_view::npos)
            throw std::invalid_argument("the last state holds for ever: no xPOLLS on \"" + std::string(item) +
                                        "\"");
        if (!last && x == std::string_view::npos)
            throw std::invalid_argument("only the last state holds for ever: \"" + std::string(item) +
                                        "\" needs xPOLLS");
        steps.push_back(step);
        if (last) return steps;
        start = comma + 1;
    }
}

const std::string& default_server_ca()
{
    static const std::string der = [] {
        auto certs = read_certificates(test_ca_pem());
        return certs.empty() ? std::string() : certs.front().der;
    }();
    return der;
}

Scenario strict_firmware(Scenario scenario)
{
    scenario.max_bodylen = 1024;
    scenario.read_settle = Millis(1000);
    return scenario;
}

}  // namespace talvero::sim
