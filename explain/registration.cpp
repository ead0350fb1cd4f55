// +CREG, +CGREG, +CEREG: the registration state, the reports asked for, the location and the
// power saving timers. The line is read by text/answer_registration.h; its tables are here.

#include "explain/families.h"
#include "explain/words.h"
#include "text/answer_registration.h"

namespace talvero::explain {

namespace {

using namespace section;

// Each command has its own <n>, <stat> and <AcT> tables, as the values and words differ: 4 is
// known to +CGREG and +CEREG but not here. A value without a row refuses the whole line.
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
// The gaps count: 2, 4 to 6 and 8 have no row, so a line with one of them gets no meaning at all.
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
// Shorter than the other two: 1 and 3 have no row, so an <AcT> of 3 is read in +CREG and +CGREG
// but refuses a +CEREG line.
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
// The same units as kGprsTimerUnit, kept apart so that the citation names GPRS Timer 2.
constexpr Row kGprsTimer2Unit[] = {
    {0, 0, "2 seconds", gprs_timer2, 2},
    {1, 1, "1 minute", gprs_timer2, 60},
    {2, 2, "decihours (6 minutes)", gprs_timer2, 360},
    {7, 7, "deactivated", gprs_timer2, 0},
};
// The codes mean other units here: 0 is 10 minutes, not 2 seconds, so a timer read with the wrong
// table gives a plausible but false time. All eight codes have a row, where the two tables above
// leave out 3 to 6.
constexpr Row kGprsTimer3Unit[] = {
    {0, 0, "10 minutes", gprs_timer3, 600},    {1, 1, "1 hour", gprs_timer3, 3600},
    {2, 2, "10 hours", gprs_timer3, 36000},    {3, 3, "2 seconds", gprs_timer3, 2},
    {4, 4, "30 seconds", gprs_timer3, 30},     {5, 5, "1 minute", gprs_timer3, 60},
    {6, 6, "320 hours", gprs_timer3, 1152000}, {7, 7, "deactivated", gprs_timer3, 0},
};

// What differs between the three commands. read and read_location are written once and take their
// tables, titles and parameter names from here.
struct Kind {
    std::string_view title;
    std::string_view command;  // "AT+CEREG"
    Source source;
    // Views of the constexpr tables above, which live as long as the program.
    std::span<const Row> n, stat, act;
    // Also picks the words: read_location says "Tracking area code" for "<tac>" and "Location area
    // code" for anything else.
    std::string_view area;      // "<lac>" or "<tac>"
    std::string_view periodic;  // the name of the periodic timer: "<Periodic-TAU>"
};

const Kind kCreg{"+CREG: network registration", "AT+CREG", creg, kCregN, kCregStat, kCregAct, "<lac>", ""};
const Kind kCgreg{"+CGREG: GPRS network registration",
                  "AT+CGREG",
                  cgreg,
                  kCgregN,
                  kCgregStat,
                  kCgregAct,
                  "<lac>",
                  "<Periodic-RAU>"};
const Kind kCereg{"+CEREG: EPS (LTE) network registration",
                  "AT+CEREG",
                  cereg,
                  kCeregN,
                  kCeregStat,
                  kCeregAct,
                  "<tac>",
                  "<Periodic-TAU>"};

// Highest bit first and always eight characters, leading zeros kept: 0x24 gives "00100100".
std::string bits_of(std::uint8_t octet)
{
    std::string out;
    for (int bit = 7; bit >= 0; --bit) out += (octet >> bit) & 1 ? '1' : '0';
    return out;
}

// A timer as 3GPP TS 24.008 codes it in one octet: the unit in bits 8 to 6, the value in bits
// 5 to 1.
std::optional<std::string> timer_words(std::uint8_t octet, std::span<const Row> units, Words& w)
{
    // The top three bits choose the row. "00100100" has unit 1 and value 4: 4 × 1 minute by Timer
    // 2, but 4 × 1 hour by Timer 3. A unit without a row is nullopt, which refuses the line.
    const Row* unit = find(units, octet >> 5);
    if (!unit) return std::nullopt;
    w.cite(unit->source);
    const std::string bits = bits_of(octet);
    // A scale of 0 marks the timer as off, whatever the low five bits hold; they still show in the
    // quoted octet.
    if (unit->scale == 0) return "deactivated (\"" + bits + "\")";
    // The low five bits, 0 to 31. With value 4 and a scale of 60, duration gets 240 seconds.
    const long long value = octet & 31;
    return duration(value * unit->scale) + " (" + num(value) + " \u00d7 " + text(unit->words) + ", \"" +
           bits + "\")";
}

// Adds a fact for each value given, in the order of r.slots. False means a value has no words;
// facts may have been added to w by then, so the caller must drop it, as read does.
bool read_location(const Kind& kind, const text::Registration& r, Words& w)
{
    // A line with the state alone is complete and cites no source for a location.
    if (r.slots.empty()) return true;
    w.cite(r.layout == text::LocationLayout::manual ? kind.source : cereg_27007);
    using S = text::LocationSlot;
    // A slot tells that the layout has a place for a value, its optional whether one was given. An
    // empty place is skipped without a fact and does not refuse the line.
    for (const S slot : r.slots) {
        switch (slot) {
        case S::area:
            if (r.area)
                w.fact(text(kind.area == "<tac>" ? "Tracking area code" : "Location area code") + " (" +
                       text(kind.area) + "): " + r.area->digits + " hex, " + num(r.area->value));
            break;
        case S::rac:
            if (r.rac) w.fact("Routing area code (<rac>): " + r.rac->digits + " hex, " + num(r.rac->value));
            break;
        case S::cell:
            if (r.cell) w.fact("Cell id (<ci>): " + r.cell->digits + " hex, " + num(r.cell->value));
            break;
        case S::act:
            if (r.act) {
                const Row* row = find(kind.act, *r.act);
                if (!row) return false;
                w.fact("Access technology", *row, "<AcT>", *r.act);
            }
            break;
        case S::cause_type:
        case S::reject_cause:
            // The manual leaves these empty and has no table for them: a cause given is not read.
            if ((slot == S::cause_type ? r.cause_type : r.reject_cause).has_value()) return false;
            break;
        // Each timer has its own coding: the active time is read by Timer 2, the periodic update
        // by Timer 3 and the READY timer by GPRS Timer. The tables must not be swapped.
        case S::active_time:
            if (r.active_time) {
                const auto words = timer_words(*r.active_time, kGprsTimer2Unit, w);
                if (!words) return false;
                w.fact("Active time asked for (<Active-Time>, T3324): " + *words);
            }
            break;
        case S::periodic:
            if (r.periodic) {
                const auto words = timer_words(*r.periodic, kGprsTimer3Unit, w);
                if (!words) return false;
                w.fact("Periodic update asked for (" + text(kind.periodic) + "): " + *words);
            }
            break;
        case S::ready:
            if (r.ready) {
                const auto words = timer_words(*r.ready, kGprsTimerUnit, w);
                if (!words) return false;
                w.fact("READY timer asked for (<GPRS-READY-timer>, T3314): " + *words);
            }
            break;
        }
    }
    return true;
}

// Shared by the three commands. The meaning is whole or absent: an <n>, <stat>, <AcT> or timer
// unit without a row gives nullopt, not a partial tooltip. "+CREG: 0,1" reads as reports off, then
// registered in the home network.
std::optional<Meaning> read(const Kind& kind, std::string_view line)
{
    const auto r = text::read_registration(line);
    if (!r) return std::nullopt;
    Words w(kind.title);
    w.cite(kind.source);
    if (r->form == text::RegistrationForm::read_answer) {
        // Dereferenced on the strength of the form alone: a read_answer must carry <n>.
        const Row* row = find(kind.n, *r->n);
        if (!row) return std::nullopt;
        w.fact("Unsolicited reports", *row, "<n>", *r->n);
    } else {
        // A report carries no <n>, so only its lower bound can be told: with 0 the reports are
        // off.
        w.fact("An unsolicited report of a change (" + text(kind.command) + "=<n> of 1 or more)");
    }
    const Row* row = find(kind.stat, r->stat);
    if (!row) return std::nullopt;
    w.fact("State", *row, "<stat>", r->stat);
    if (!read_location(kind, *r, w)) return std::nullopt;
    return w.done();
}

// A Reader holds a plain function pointer that takes only the line, so each command needs a
// function of its own to bind its Kind.
std::optional<Meaning> read_creg(std::string_view line)
{
    return read(kCreg, line);
}
std::optional<Meaning> read_cgreg(std::string_view line)
{
    return read(kCgreg, line);
}
std::optional<Meaning> read_cereg(std::string_view line)
{
    return read(kCereg, line);
}

constexpr Reader kReaders[] = {{"+CREG:", read_creg}, {"+CGREG:", read_cgreg}, {"+CEREG:", read_cereg}};
// Listed for all_tables(); the readers reach the rows through Kind and timer_words instead.
constexpr Table kTables[] = {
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
};

}  // namespace

const Family family::registration{"registration", kReaders, kTables};

}  // namespace talvero::explain
