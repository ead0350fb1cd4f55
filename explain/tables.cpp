#include "explain/tables.h"

namespace talvero::explain {

namespace {

using namespace section;

// +CSQ: <rssi>: 2 to 30 are read as 2 * rssi - 114 dBm.
constexpr Row kCsqRssi[] = {
    {0, 0, "\u2212115 dBm or less", csq},
    {1, 1, "\u2212111 dBm", csq},
    {2, 30, "\u2212110 to \u221254 dBm in steps of 2 dB", csq},
    {31, 31, "\u221252 dBm or greater", csq},
    {99, 99, "not known or not detectable", csq},
};

// +CSQ: <ber>: the manual gives 0 to 7 as RXQUAL values and refers to GSM 05.08 for them.
constexpr Row kCsqBer[] = {
    {0, 0, "RXQUAL 0, a bit error rate below 0.2 %", rxqual},
    {1, 1, "RXQUAL 1, a bit error rate of 0.2 % to 0.4 %", rxqual},
    {2, 2, "RXQUAL 2, a bit error rate of 0.4 % to 0.8 %", rxqual},
    {3, 3, "RXQUAL 3, a bit error rate of 0.8 % to 1.6 %", rxqual},
    {4, 4, "RXQUAL 4, a bit error rate of 1.6 % to 3.2 %", rxqual},
    {5, 5, "RXQUAL 5, a bit error rate of 3.2 % to 6.4 %", rxqual},
    {6, 6, "RXQUAL 6, a bit error rate of 6.4 % to 12.8 %", rxqual},
    {7, 7, "RXQUAL 7, a bit error rate above 12.8 %", rxqual},
    {99, 99, "not known or not detectable", csq},
};

// The manual gives no words for how good a value is; Android's bars do, on the same <rssi>.
constexpr Row kGsmBars[] = {
    {0, 2, "none", gsm_bars},  {3, 4, "poor", gsm_bars},    {5, 7, "moderate", gsm_bars},
    {8, 11, "good", gsm_bars}, {12, 31, "great", gsm_bars},
};

constexpr Row kCregN[] = {
    {0, 0, "off", creg},
    {1, 1, "on: +CREG: <stat> at each change", creg},
    {2, 2, "on, with the location: +CREG: <stat>,<lac>,<ci>,<netact>", creg},
};
constexpr Row kCregStat[] = {
    {0, 0, "not registered, not searching for an operator", creg},
    {1, 1, "registered, home network", creg},
    {2, 2, "not registered, searching for an operator", creg},
    {3, 3, "registration denied", creg},
    {4, 4, "unknown", creg},
    {5, 5, "registered, roaming", creg},
};
constexpr Row kCregAct[] = {
    {0, 0, "GSM", creg},        {1, 1, "GSM compact", creg},      {3, 3, "GSM with EGPRS", creg},
    {7, 7, "LTE Cat-M1", creg}, {9, 9, "NB-IoT (LTE NB1)", creg},
};

constexpr Row kCgregN[] = {
    {0, 0, "off", cgreg},
    {1, 1, "on: +CGREG: <stat> at each change", cgreg},
    {2, 2, "on, with the location: +CGREG: <stat>,<lac>,<ci>,<netact>,<rac>", cgreg},
    {4, 4, "on, with the location and the GPRS timers (power saving)", cgreg},
};
constexpr Row kCgregStat[] = {
    {0, 0, "not registered, not searching for an operator; GPRS service disabled", cgreg},
    {1, 1, "registered, home network", cgreg},
    {2, 2, "not registered, trying to attach or searching for an operator", cgreg},
    {3, 3, "registration denied; GPRS service disabled", cgreg},
    {4, 4, "unknown", cgreg},
    {5, 5, "registered, roaming", cgreg},
};
constexpr Row kCgregAct[] = {
    {0, 0, "GSM", cgreg},        {1, 1, "GSM compact", cgreg},      {3, 3, "GSM with EGPRS", cgreg},
    {7, 7, "LTE Cat-M1", cgreg}, {9, 9, "NB-IoT (LTE NB1)", cgreg},
};

constexpr Row kCeregN[] = {
    {0, 0, "off", cereg},
    {1, 1, "on: +CEREG: <stat> at each change", cereg},
    {2, 2, "on, with the location: +CEREG: <stat>,<tac>,<rac>,<ci>,<AcT>", cereg},
    {4, 4, "on, with the location and the power saving timers", cereg},
};
constexpr Row kCeregStat[] = {
    {0, 0, "not registered, not searching for an operator", cereg},
    {1, 1, "registered, home network", cereg},
    {2, 2, "not registered, trying to attach or searching for an operator", cereg},
    {3, 3, "registration denied", cereg},
    {4, 4, "unknown", cereg},
    {5, 5, "registered, roaming", cereg},
};
constexpr Row kCeregAct[] = {
    {0, 0, "GSM", cereg},
    {7, 7, "LTE Cat-M1", cereg},
    {9, 9, "NB-IoT (LTE NB1)", cereg},
};

// Bits 8 to 6 of a GPRS Timer (and Timer 2) octet: the unit of the value in bits 5 to 1.
constexpr Row kGprsTimerUnit[] = {
    {0, 0, "2 seconds", gprs_timer, 2},
    {1, 1, "1 minute", gprs_timer, 60},
    {2, 2, "decihours (6 minutes)", gprs_timer, 360},
    {7, 7, "deactivated", gprs_timer, 0},
};
constexpr Row kGprsTimer2Unit[] = {
    {0, 0, "2 seconds", gprs_timer2, 2},
    {1, 1, "1 minute", gprs_timer2, 60},
    {2, 2, "decihours (6 minutes)", gprs_timer2, 360},
    {7, 7, "deactivated", gprs_timer2, 0},
};
constexpr Row kGprsTimer3Unit[] = {
    {0, 0, "10 minutes", gprs_timer3, 600},    {1, 1, "1 hour", gprs_timer3, 3600},
    {2, 2, "10 hours", gprs_timer3, 36000},    {3, 3, "2 seconds", gprs_timer3, 2},
    {4, 4, "30 seconds", gprs_timer3, 30},     {5, 5, "1 minute", gprs_timer3, 60},
    {6, 6, "320 hours", gprs_timer3, 1152000}, {7, 7, "deactivated", gprs_timer3, 0},
};

// The manual's table as printed, its capitals and its two "unknown"s included.
constexpr Row kCmeError[] = {
    {0, 0, "phone failure", cme},
    {1, 1, "no connection to phone", cme},
    {2, 2, "phone-adaptor link reserved", cme},
    {3, 3, "operation not allowed", cme},
    {4, 4, "operation not supported", cme},
    {5, 5, "PH-SIM PIN required", cme},
    {6, 6, "PH-FSIM PIN required", cme},
    {7, 7, "PH-FSIM PUK required", cme},
    {10, 10, "SIM not inserted", cme},
    {11, 11, "SIM PIN required", cme},
    {12, 12, "SIM PUK required", cme},
    {13, 13, "SIM failure", cme},
    {14, 14, "SIM busy", cme},
    {15, 15, "SIM wrong", cme},
    {16, 16, "incorrect password", cme},
    {17, 17, "SIM PIN2 required", cme},
    {18, 18, "SIM PUK2 required", cme},
    {20, 20, "memory full", cme},
    {21, 21, "invalid index", cme},
    {22, 22, "not found", cme},
    {23, 23, "memory failure", cme},
    {24, 24, "text string too long", cme},
    {25, 25, "invalid characters in text string", cme},
    {26, 26, "dial string too long", cme},
    {27, 27, "invalid characters in dial string", cme},
    {30, 30, "no network service", cme},
    {31, 31, "network timeout", cme},
    {32, 32, "network not allowed - emergency call only", cme},
    {40, 40, "network personalisation PIN required", cme},
    {41, 41, "network personalisation PUK required", cme},
    {42, 42, "network subset personalisation PIN required", cme},
    {43, 43, "network subset personalisation PUK required", cme},
    {44, 44, "service provider personalisation PIN required", cme},
    {45, 45, "service provider personalisation PUK required", cme},
    {46, 46, "corporate personalisation PIN required", cme},
    {47, 47, "corporate personalisation PUK required", cme},
    {99, 99, "resource limitation", cme},
    {100, 100, "unknown", cme},
    {103, 103, "Illegal MS", cme},
    {106, 106, "Illegal ME", cme},
    {107, 107, "GPRS services not allowed", cme},
    {111, 111, "PLMN not allowed", cme},
    {112, 112, "Location area not allowed", cme},
    {113, 113, "Roaming not allowed in this location area", cme},
    {132, 132, "service option not supported", cme},
    {133, 133, "requested service option not subscribed", cme},
    {134, 134, "service option temporarily out of order", cme},
    {148, 148, "unspecified GPRS error", cme},
    {149, 149, "PDP authentication failure", cme},
    {150, 150, "invalid mobile class", cme},
    {160, 160, "DNS resolve failed", cme},
    {161, 161, "Socket open failed", cme},
    {171, 171, "MMS task is busy now", cme},
    {172, 172, "The MMS data is oversize", cme},
    {173, 173, "The operation is overtime", cme},
    {174, 174, "There is no MMS receiver", cme},
    {175, 175, "The storage for address is full", cme},
    {176, 176, "Not find the address", cme},
    {177, 177, "The connection to network is failed", cme},
    {178, 178, "Failed to read push message", cme},
    {179, 179, "This is not a push message", cme},
    {180, 180, "gprs is not attached", cme},
    {181, 181, "tcpip stack is busy", cme},
    {182, 182, "The MMS storage is full", cme},
    {183, 183, "The box is empty", cme},
    {184, 184, "failed to save MMS", cme},
    {185, 185, "It is in edit mode", cme},
    {186, 186, "It is not in edit mode", cme},
    {187, 187, "No content in the buffer", cme},
    {188, 188, "Not find the file", cme},
    {189, 189, "Failed to receive MMS", cme},
    {190, 190, "Failed to read MMS", cme},
    {191, 191, "Not M-Notification.ind", cme},
    {192, 192, "The MMS inclosure is full", cme},
    {193, 193, "Unknown", cme},
    {600, 600, "No Error", cme},
    {601, 601, "Unrecognized Command", cme},
    {602, 602, "Return Value Error", cme},
    {603, 603, "Syntax Error", cme},
    {604, 604, "Unspecified Error", cme},
    {605, 605, "Data Transfer Already", cme},
    {606, 606, "Action Already", cme},
    {607, 607, "Not At Cmd", cme},
    {608, 608, "Multi Cmd too long", cme},
    {609, 609, "Abort Cops", cme},
    {610, 610, "No Call Disc", cme},
    {611, 611, "BT SAP Undefined", cme},
    {612, 612, "BT SAP Not Accessible", cme},
    {613, 613, "BT SAP Card Removed", cme},
    {614, 614, "AT Not Allowed By Customer", cme},
    {753, 753, "missing required cmd parameter", cme},
    {754, 754, "invalid SIM command", cme},
    {755, 755, "invalid File Id", cme},
    {756, 756, "missing required P1/2/3 parameter", cme},
    {757, 757, "invalid P1/2/3 parameter", cme},
    {758, 758, "missing required command data", cme},
    {759, 759, "invalid characters in command data", cme},
    {765, 765, "Invalid input value", cme},
    {766, 766, "Unsupported mode", cme},
    {767, 767, "Operation failed", cme},
    {768, 768, "Mux already running", cme},
    {769, 769, "Unable to get control", cme},
    {770, 770, "SIM network reject", cme},
    {771, 771, "Call setup in progress", cme},
    {772, 772, "SIM powered down", cme},
    {773, 773, "SIM file not present", cme},
    {791, 791, "Param count not enough", cme},
    {792, 792, "Param count beyond", cme},
    {793, 793, "Param value range beyond", cme},
    {794, 794, "Param type not match", cme},
    {795, 795, "Param format invalid", cme},
    {796, 796, "Get a null param", cme},
    {797, 797, "CFUN state is 0 or 4", cme},
};

constexpr NamedRow kCpinCode[] = {
    {"READY", "the SIM waits for no password", cpin},
    {"SIM PIN", "the SIM waits for its PIN", cpin},
    {"SIM PUK", "the SIM waits for its PUK", cpin},
    {"PH_SIM PIN", "waiting for the phone-to-SIM password (anti-theft)", cpin},
    {"PH_SIM PUK", "waiting for the phone-to-SIM PUK (anti-theft)", cpin},
    {"PH_NET PIN", "waiting for the network personalisation password", cpin},
    {"SIM PIN2", "the SIM waits for its PIN2 (asked after +CME ERROR: 17)", cpin},
    {"SIM PUK2", "the SIM waits for its PUK2 (asked after +CME ERROR: 18)", cpin},
    {"NOT READY", "the SIM card is not ready", urc},
    {"NOT INSERTED", "no SIM card is inserted", urc},
};

// AT+SHREQ=<url>,<type>; the read form shows type 0 until a request has been set.
constexpr Row kShreqType[] = {
    {0, 0, "none set, the default", shreq},
    {1, 1, "GET", shreq},
    {2, 2, "PUT", shreq},
    {3, 3, "POST", shreq},
    {4, 4, "PATCH", shreq},
    {5, 5, "HEAD", shreq},
};
constexpr NamedRow kShreqMethod[] = {
    {"GET", "GET", shreq},     {"PUT", "PUT", shreq},   {"POST", "POST", shreq},
    {"PATCH", "PATCH", shreq}, {"HEAD", "HEAD", shreq},
};

// The reason phrases of RFC 9110, section 15, with the subsection of each status.
constexpr std::string_view kRfc9110 = "RFC 9110 HTTP Semantics";
constexpr Row kHttpStatus[] = {
    {100, 100, "Continue", {kRfc9110, "15.2.1"}},
    {101, 101, "Switching Protocols", {kRfc9110, "15.2.2"}},
    {200, 200, "OK", {kRfc9110, "15.3.1"}},
    {201, 201, "Created", {kRfc9110, "15.3.2"}},
    {202, 202, "Accepted", {kRfc9110, "15.3.3"}},
    {203, 203, "Non-Authoritative Information", {kRfc9110, "15.3.4"}},
    {204, 204, "No Content", {kRfc9110, "15.3.5"}},
    {205, 205, "Reset Content", {kRfc9110, "15.3.6"}},
    {206, 206, "Partial Content", {kRfc9110, "15.3.7"}},
    {300, 300, "Multiple Choices", {kRfc9110, "15.4.1"}},
    {301, 301, "Moved Permanently", {kRfc9110, "15.4.2"}},
    {302, 302, "Found", {kRfc9110, "15.4.3"}},
    {303, 303, "See Other", {kRfc9110, "15.4.4"}},
    {304, 304, "Not Modified", {kRfc9110, "15.4.5"}},
    {305, 305, "Use Proxy", {kRfc9110, "15.4.6"}},
    {307, 307, "Temporary Redirect", {kRfc9110, "15.4.8"}},
    {308, 308, "Permanent Redirect", {kRfc9110, "15.4.9"}},
    {400, 400, "Bad Request", {kRfc9110, "15.5.1"}},
    {401, 401, "Unauthorized", {kRfc9110, "15.5.2"}},
    {402, 402, "Payment Required", {kRfc9110, "15.5.3"}},
    {403, 403, "Forbidden", {kRfc9110, "15.5.4"}},
    {404, 404, "Not Found", {kRfc9110, "15.5.5"}},
    {405, 405, "Method Not Allowed", {kRfc9110, "15.5.6"}},
    {406, 406, "Not Acceptable", {kRfc9110, "15.5.7"}},
    {407, 407, "Proxy Authentication Required", {kRfc9110, "15.5.8"}},
    {408, 408, "Request Timeout", {kRfc9110, "15.5.9"}},
    {409, 409, "Conflict", {kRfc9110, "15.5.10"}},
    {410, 410, "Gone", {kRfc9110, "15.5.11"}},
    {411, 411, "Length Required", {kRfc9110, "15.5.12"}},
    {412, 412, "Precondition Failed", {kRfc9110, "15.5.13"}},
    {413, 413, "Content Too Large", {kRfc9110, "15.5.14"}},
    {414, 414, "URI Too Long", {kRfc9110, "15.5.15"}},
    {415, 415, "Unsupported Media Type", {kRfc9110, "15.5.16"}},
    {416, 416, "Range Not Satisfiable", {kRfc9110, "15.5.17"}},
    {417, 417, "Expectation Failed", {kRfc9110, "15.5.18"}},
    {421, 421, "Misdirected Request", {kRfc9110, "15.5.20"}},
    {422, 422, "Unprocessable Content", {kRfc9110, "15.5.21"}},
    {426, 426, "Upgrade Required", {kRfc9110, "15.5.22"}},
    {500, 500, "Internal Server Error", {kRfc9110, "15.6.1"}},
    {501, 501, "Not Implemented", {kRfc9110, "15.6.2"}},
    {502, 502, "Bad Gateway", {kRfc9110, "15.6.3"}},
    {503, 503, "Service Unavailable", {kRfc9110, "15.6.4"}},
    {504, 504, "Gateway Timeout", {kRfc9110, "15.6.5"}},
    {505, 505, "HTTP Version Not Supported", {kRfc9110, "15.6.6"}},
};
// A status without a row is known by its class, its first digit (RFC 9110, section 15).
constexpr Row kHttpClass[] = {
    {100, 199, "informational", {kRfc9110, "15.2 Informational 1xx"}},
    {200, 299, "successful", {kRfc9110, "15.3 Successful 2xx"}},
    {300, 399, "a redirection", {kRfc9110, "15.4 Redirection 3xx"}},
    {400, 499, "a client error", {kRfc9110, "15.5 Client Error 4xx"}},
    {500, 599, "a server error", {kRfc9110, "15.6 Server Error 5xx"}},
};

constexpr Row kShstateStatus[] = {
    {0, 0, "not connected", shstate},
    {1, 1, "connected", shstate},
};

constexpr NamedRow kAppPdpState[] = {
    {"ACTIVE", "active", cnact},
    {"DEACTIVE", "deactivated", cnact},
};
constexpr Row kCnactStatus[] = {
    {0, 0, "deactivated", cnact},
    {1, 1, "active", cnact},
    {2, 2, "in operation", cnact},
};

constexpr Row kCgactState[] = {
    {0, 0, "deactivated", cgact},
    {1, 1, "activated", cgact},
};
constexpr Row kCgattState[] = {
    {0, 0, "detached", cgatt},
    {1, 1, "attached", cgatt},
};

constexpr Row kDst[] = {
    {0, 0, "no adjustment for daylight saving time", clts},
    {1, 1, "+1 hour for daylight saving time", clts},
    {2, 2, "+2 hours for daylight saving time", clts},
};

}  // namespace

const Row* find(std::span<const Row> rows, long long value)
{
    for (const Row& row : rows) {
        if (row.low <= value && value <= row.high) return &row;
    }
    return nullptr;
}

const NamedRow* find(std::span<const NamedRow> rows, std::string_view name)
{
    for (const NamedRow& row : rows) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

namespace table {
const std::span<const Row> csq_rssi{kCsqRssi};
const std::span<const Row> csq_ber{kCsqBer};
const std::span<const Row> gsm_bars{kGsmBars};
const std::span<const Row> creg_n{kCregN};
const std::span<const Row> creg_stat{kCregStat};
const std::span<const Row> creg_act{kCregAct};
const std::span<const Row> cgreg_n{kCgregN};
const std::span<const Row> cgreg_stat{kCgregStat};
const std::span<const Row> cgreg_act{kCgregAct};
const std::span<const Row> cereg_n{kCeregN};
const std::span<const Row> cereg_stat{kCeregStat};
const std::span<const Row> cereg_act{kCeregAct};
const std::span<const Row> gprs_timer_unit{kGprsTimerUnit};
const std::span<const Row> gprs_timer2_unit{kGprsTimer2Unit};
const std::span<const Row> gprs_timer3_unit{kGprsTimer3Unit};
const std::span<const Row> cme_error{kCmeError};
const std::span<const NamedRow> cpin_code{kCpinCode};
const std::span<const Row> shreq_type{kShreqType};
const std::span<const NamedRow> shreq_method{kShreqMethod};
const std::span<const Row> http_status{kHttpStatus};
const std::span<const Row> http_class{kHttpClass};
const std::span<const Row> shstate_status{kShstateStatus};
const std::span<const NamedRow> app_pdp_state{kAppPdpState};
const std::span<const Row> cnact_status{kCnactStatus};
const std::span<const Row> cgact_state{kCgactState};
const std::span<const Row> cgatt_state{kCgattState};
const std::span<const Row> dst{kDst};
}  // namespace table

std::span<const Table> all_tables()
{
    static const Table tables[] = {
        {"csq_rssi", kCsqRssi},
        {"csq_ber", kCsqBer},
        {"gsm_bars", kGsmBars},
        {"creg_n", kCregN},
        {"creg_stat", kCregStat},
        {"creg_act", kCregAct},
        {"cgreg_n", kCgregN},
        {"cgreg_stat", kCgregStat},
        {"cgreg_act", kCgregAct},
        {"cereg_n", kCeregN},
        {"cereg_stat", kCeregStat},
        {"cereg_act", kCeregAct},
        {"gprs_timer_unit", kGprsTimerUnit},
        {"gprs_timer2_unit", kGprsTimer2Unit},
        {"gprs_timer3_unit", kGprsTimer3Unit},
        {"cme_error", kCmeError},
        {"shreq_type", kShreqType},
        {"http_status", kHttpStatus},
        {"http_class", kHttpClass},
        {"shstate_status", kShstateStatus},
        {"cnact_status", kCnactStatus},
        {"cgact_state", kCgactState},
        {"cgatt_state", kCgattState},
        {"dst", kDst},
    };
    return tables;
}

std::span<const NamedTable> all_named_tables()
{
    static const NamedTable tables[] = {
        {"cpin_code", kCpinCode},
        {"shreq_method", kShreqMethod},
        {"app_pdp_state", kAppPdpState},
    };
    return tables;
}

}  // namespace talvero::explain
