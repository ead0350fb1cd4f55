#pragma once
// The rows meanings are read from, and the sections they cite. Each row gives a value (or a
// range of values), its words, and the section they come from: the SIMCom manual's for the
// module's own values, the standard's where the manual refers to one, RFC 9110 for HTTP
// statuses. The tables themselves are in their families' files (explain/families.h).

#include "explain/answer.h"

#include <span>
#include <string_view>

namespace talvero::explain {

inline constexpr std::string_view kManual = "SIMCom AT Command Manual V1.05";

// The sections of the manual the tables cite.
namespace section {
inline constexpr Source cpin{kManual, "3.2.11 AT+CPIN Enter PIN"};
inline constexpr Source creg{kManual, "3.2.14 AT+CREG Network Registration"};
inline constexpr Source csq{kManual, "3.2.16 AT+CSQ Signal Quality Report"};
inline constexpr Source cclk{kManual, "3.2.20 AT+CCLK Clock (the time zone in quarters of an hour)"};
inline constexpr Source clts{kManual, "5.2.4 AT+CLTS Get Local Timestamp"};
inline constexpr Source cgatt{kManual, "6.2.1 AT+CGATT Attach or Detach from GPRS Service"};
inline constexpr Source cgact{kManual, "6.2.3 AT+CGACT PDP Context Activate or Deactivate"};
inline constexpr Source cgreg{kManual, "6.2.5 AT+CGREG Network Registration Status"};
inline constexpr Source cereg{kManual, "6.2.7 AT+CEREG EPS Network Registration Status"};
inline constexpr Source cnact{kManual, "7.2.1 AT+CNACT APP Network Active"};
inline constexpr Source cfswfile{kManual,
                                 "9.2.2 AT+CFSWFILE Write File to the Flash Buffer Allocated by CFSINIT"};
inline constexpr Source cfsgfis{kManual, "9.2.5 AT+CFSGFIS Get File Size"};
inline constexpr Source csslcfg{kManual,
                                "11.2.1 AT+CSSLCFG Configure SSL Parameters of a Context Identifier"};
inline constexpr Source shstate{kManual, "13.2.8 AT+SHSTATE Query HTTP(S) Connection Status"};
inline constexpr Source shreq{kManual, "13.2.10 AT+SHREQ Set Request Type"};
inline constexpr Source shread{kManual, "13.2.11 AT+SHREAD Read Response Value"};
inline constexpr Source smtpbody{kManual, "21.2.8 AT+SMTPBODY Set the Email Body"};
inline constexpr Source cme{kManual, "22.1 Summary of CME ERROR Codes"};
inline constexpr Source urc{kManual, "22.3 Summary of Unsolicited Result Codes"};

// Where the manual refers to a standard, or a value needs words the manual has not.
inline constexpr Source fs_note{"SIMCom FS Application Note V1.02", "3.1 Download a file"};
inline constexpr Source rxqual{"3GPP TS 45.008 (GSM 05.08)", "8.2.4 Range of parameter RXQUAL"};
inline constexpr Source gsm_bars{"Android (AOSP)", "SignalStrength.getGsmLevel(), its signal bars for GSM"};
inline constexpr Source cereg_27007{"3GPP TS 27.007", "10.1.22 EPS network registration status +CEREG"};
inline constexpr Source gprs_timer{"3GPP TS 24.008", "10.5.7.3 GPRS Timer"};
inline constexpr Source gprs_timer2{"3GPP TS 24.008", "10.5.7.4 GPRS Timer 2"};
inline constexpr Source gprs_timer3{"3GPP TS 24.008", "10.5.7.4a GPRS Timer 3"};
}  // namespace section

struct Row {
    long long low;  // the values the row is for: low to high
    long long high;
    std::string_view words;
    Source source;
    long long scale = 0;  // for a timer's unit: the unit in seconds (0: the timer is off)
};

struct NamedRow {
    std::string_view name;
    std::string_view words;
    Source source;
};

// The row for value; nullptr when no row has it.
const Row* find(std::span<const Row> rows, long long value);
// The row named exactly name; nullptr when none is.
const NamedRow* find(std::span<const NamedRow> rows, std::string_view name);

// The two tables the tests read by name; every other table is its family's alone.
namespace table {
extern const std::span<const Row> cme_error;
extern const std::span<const Row> http_status;
}  // namespace table

// Every table by name, for the tests that look at them all.
struct Table {
    std::string_view name;
    std::span<const Row> rows;
};
struct NamedTable {
    std::string_view name;
    std::span<const NamedRow> rows;
};
// Gathered from the families' lists (explain/answer.cpp).
std::span<const Table> all_tables();
std::span<const NamedTable> all_named_tables();

}  // namespace talvero::explain
