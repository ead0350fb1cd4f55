#include "explain/answer.h"

#include "explain/fields.h"
#include "explain/tables.h"

#include <algorithm>
#include <span>
#include <utility>

namespace talvero::explain {

namespace {

using Fields = std::vector<Field>;

// Gathers a meaning: its facts, and each source once.
class Words {
public:
    explicit Words(std::string_view title) { meaning_.title = std::string(title); }

    void fact(std::string text) { meaning_.facts.push_back(std::move(text)); }
    void cite(const Source& source)
    {
        if (std::find(meaning_.sources.begin(), meaning_.sources.end(), source) == meaning_.sources.end())
            meaning_.sources.push_back(source);
    }
    // "<label>: <the row's words> (<name> <value>)", the row's source cited.
    void fact(std::string_view label, const Row& row, std::string_view name, long long value)
    {
        fact(std::string(label) + ": " + std::string(row.words) + " (" + std::string(name) + " " +
             std::to_string(value) + ")");
        cite(row.source);
    }
    Meaning done() { return std::move(meaning_); }

private:
    Meaning meaning_;
};

std::string text(std::string_view s)
{
    return std::string(s);
}

std::string num(long long v)
{
    return std::to_string(v);
}

// A signed number as printed for people, with a real minus sign. This and two_digits are
// built by appending: GCC 12 reports a false -Wrestrict for a literal + std::string at -O3
// (the Windows build).
std::string signed_num(long long v)
{
    if (v >= 0) return num(v);
    std::string out = "\u2212";
    out += num(-v);
    return out;
}

std::string two_digits(long long v)
{
    std::string out = v < 10 ? "0" : "";
    out += num(v);
    return out;
}

// "4 minutes", "70 hours", "18 minutes", "6 seconds".
std::string duration(long long seconds)
{
    auto unit = [](long long n, const char* one) { return num(n) + " " + one + (n == 1 ? "" : "s"); };
    if (seconds != 0 && seconds % 3600 == 0) return unit(seconds / 3600, "hour");
    if (seconds != 0 && seconds % 60 == 0) return unit(seconds / 60, "minute");
    return unit(seconds, "second");
}

// ---- +CSQ

std::optional<Meaning> read_csq(std::string_view rest)
{
    const auto f = split_fields(rest);
    if (!f || f->size() != 2) return std::nullopt;
    const auto rssi = number((*f)[0], 99);
    const auto ber = number((*f)[1], 99);
    if (!rssi || !ber) return std::nullopt;
    const Row* strength = find(table::csq_rssi, *rssi);
    const Row* errors = find(table::csq_ber, *ber);
    if (!strength || !errors) return std::nullopt;

    Words w("+CSQ: signal quality");
    w.cite(section::csq);
    if (strength->low < strength->high) {
        // The range 2 to 30 has one row: -110 dBm and 2 dB more per step.
        w.fact("Signal strength: " + signed_num(2 * *rssi - 114) + " dBm (<rssi> " + num(*rssi) + ")");
        w.cite(strength->source);
    } else {
        w.fact("Signal strength", *strength, "<rssi>", *rssi);
    }
    if (const Row* bar = find(table::gsm_bars, *rssi)) {
        std::string scale;
        for (const Row& row : table::gsm_bars) {
            if (!scale.empty()) scale += ", ";
            scale += num(row.low) + "\u2013" + num(row.high) + " " + text(row.words);
        }
        w.fact("In words: " + text(bar->words) + ", by Android's signal bars for GSM (" + scale + ")");
        w.cite(bar->source);
    }
    w.fact("Bit error rate", *errors, "<ber>", *ber);
    return w.done();
}

// ---- +CREG, +CGREG, +CEREG

// What a location field holds, in the order an answer gives them.
enum class Slot { area, rac, cell, act, none, active_time, periodic, ready };

struct Layout {
    std::span<const Slot> slots;
    Source source;
};

struct Registration {
    std::string_view title;
    std::string_view command;  // "AT+CEREG"
    Source source;
    std::span<const Row> n, stat, act;
    std::string_view area;      // "<lac>" or "<tac>"
    std::string_view periodic;  // the name of the periodic timer: "<Periodic-TAU>"
    bool fields_may_be_empty;   // the manual writes them [<tac>]: a field may be left empty
    std::span<const Layout> layouts;
};

constexpr Slot kCregLocation[] = {Slot::area, Slot::cell, Slot::act};
constexpr Layout kCregLayouts[] = {{kCregLocation, section::creg}};

constexpr Slot kCgregLocation[] = {Slot::area, Slot::cell, Slot::act, Slot::rac};
constexpr Slot kCgregTimers[] = {Slot::area,        Slot::cell,     Slot::act,  Slot::rac,
                                 Slot::active_time, Slot::periodic, Slot::ready};
constexpr Layout kCgregLayouts[] = {{kCgregLocation, section::cgreg}, {kCgregTimers, section::cgreg}};

// The manual puts a <rac> between <tac> and <ci>; 3GPP TS 27.007 has none. Both are read: the
// count of fields tells them apart.
constexpr Slot kCeregLocation[] = {Slot::area, Slot::rac, Slot::cell, Slot::act};
constexpr Slot kCeregTimers[] = {Slot::area, Slot::rac,  Slot::cell,        Slot::act,
                                 Slot::none, Slot::none, Slot::active_time, Slot::periodic};
constexpr Slot kCereg27007Location[] = {Slot::area, Slot::cell, Slot::act};
constexpr Slot kCereg27007Timers[] = {Slot::area, Slot::cell,        Slot::act,     Slot::none,
                                      Slot::none, Slot::active_time, Slot::periodic};
constexpr Layout kCeregLayouts[] = {
    {kCeregLocation, section::cereg},
    {kCeregTimers, section::cereg},
    {kCereg27007Location, section::cereg_27007},
    {kCereg27007Timers, section::cereg_27007},
};

const Registration kCreg{"+CREG: network registration",
                         "AT+CREG",
                         section::creg,
                         table::creg_n,
                         table::creg_stat,
                         table::creg_act,
                         "<lac>",
                         "",
                         false,
                         kCregLayouts};
const Registration kCgreg{"+CGREG: GPRS network registration",
                          "AT+CGREG",
                          section::cgreg,
                          table::cgreg_n,
                          table::cgreg_stat,
                          table::cgreg_act,
                          "<lac>",
                          "<Periodic-RAU>",
                          false,
                          kCgregLayouts};
const Registration kCereg{"+CEREG: EPS (LTE) network registration",
                          "AT+CEREG",
                          section::cereg,
                          table::cereg_n,
                          table::cereg_stat,
                          table::cereg_act,
                          "<tac>",
                          "<Periodic-TAU>",
                          true,
                          kCeregLayouts};

// A timer as 3GPP TS 24.008 codes it in one octet, written as eight binary digits: the unit in
// bits 8 to 6, the value in bits 5 to 1.
std::optional<std::string> timer_words(const Field& f, std::span<const Row> units, Words& w)
{
    if (!f.quoted || f.text.size() != 8) return std::nullopt;
    long long bits = 0;
    for (char ch : f.text) {
        if (ch != '0' && ch != '1') return std::nullopt;
        bits = bits * 2 + (ch - '0');
    }
    const Row* unit = find(units, bits >> 5);
    if (!unit) return std::nullopt;
    w.cite(unit->source);
    if (unit->scale == 0) return "deactivated (\"" + text(f.text) + "\")";
    const long long value = bits & 31;
    return duration(value * unit->scale) + " (" + num(value) + " \u00d7 " + text(unit->words) + ", \"" +
           text(f.text) + "\")";
}

bool read_location(const Registration& reg, std::span<const Field> loc, Words& w)
{
    if (loc.empty()) return true;
    const Layout* layout = nullptr;
    for (const Layout& l : reg.layouts) {
        if (l.slots.size() == loc.size()) layout = &l;
    }
    if (!layout) return false;
    w.cite(layout->source);
    for (std::size_t i = 0; i < loc.size(); ++i) {
        const Field& f = loc[i];
        const Slot slot = layout->slots[i];
        if (slot == Slot::none) {
            if (!f.empty()) return false;
            continue;
        }
        // The timers are always optional; the rest where the manual says so.
        const bool timer = slot == Slot::active_time || slot == Slot::periodic || slot == Slot::ready;
        if (f.empty()) {
            if (timer || reg.fields_may_be_empty) continue;
            return false;
        }
        switch (slot) {
        case Slot::area: {
            const auto v = quoted_hex(f, 4);
            if (!v) return false;
            w.fact(text(reg.area == "<tac>" ? "Tracking area code" : "Location area code") + " (" +
                   text(reg.area) + "): " + text(f.text) + " hex, " + num(*v));
            break;
        }
        case Slot::rac: {
            const auto v = quoted_hex(f, 2);
            if (!v) return false;
            w.fact("Routing area code (<rac>): " + text(f.text) + " hex, " + num(*v));
            break;
        }
        case Slot::cell: {
            const auto v = quoted_hex(f, 8);
            if (!v) return false;
            w.fact("Cell id (<ci>): " + text(f.text) + " hex, " + num(*v));
            break;
        }
        case Slot::act: {
            const auto v = number(f, 99);
            const Row* row = v ? find(reg.act, *v) : nullptr;
            if (!row) return false;
            w.fact("Access technology", *row, "<AcT>", *v);
            break;
        }
        case Slot::active_time: {
            const auto words = timer_words(f, table::gprs_timer2_unit, w);
            if (!words) return false;
            w.fact("Active time asked for (<Active-Time>, T3324): " + *words);
            break;
        }
        case Slot::periodic: {
            const auto words = timer_words(f, table::gprs_timer3_unit, w);
            if (!words) return false;
            w.fact("Periodic update asked for (" + text(reg.periodic) + "): " + *words);
            break;
        }
        case Slot::ready: {
            const auto words = timer_words(f, table::gprs_timer_unit, w);
            if (!words) return false;
            w.fact("READY timer asked for (<GPRS-READY-timer>, T3314): " + *words);
            break;
        }
        case Slot::none: break;
        }
    }
    return true;
}

std::optional<Meaning> read_registration(const Registration& reg, std::string_view rest)
{
    const auto f = split_fields(rest);
    if (!f) return std::nullopt;
    // The read form starts <n>,<stat>; the unsolicited one <stat>, then a quoted or empty
    // location field if any.
    const bool read_form = f->size() >= 2 && number((*f)[1], 99);
    Words w(reg.title);
    w.cite(reg.source);
    std::size_t at = 0;
    if (read_form) {
        const auto n = number((*f)[0], 99);
        const Row* row = n ? find(reg.n, *n) : nullptr;
        if (!row) return std::nullopt;
        w.fact("Unsolicited reports", *row, "<n>", *n);
        at = 1;
    } else {
        w.fact("An unsolicited report of a change (" + text(reg.command) + "=<n> of 1 or more)");
    }
    const auto stat = number((*f)[at], 99);
    const Row* row = stat ? find(reg.stat, *stat) : nullptr;
    if (!row) return std::nullopt;
    w.fact("State", *row, "<stat>", *stat);
    if (!read_location(reg, std::span<const Field>(*f).subspan(at + 1), w)) return std::nullopt;
    return w.done();
}

std::optional<Meaning> read_creg(std::string_view rest)
{
    return read_registration(kCreg, rest);
}
std::optional<Meaning> read_cgreg(std::string_view rest)
{
    return read_registration(kCgreg, rest);
}
std::optional<Meaning> read_cereg(std::string_view rest)
{
    return read_registration(kCereg, rest);
}

// ---- +CME ERROR

bool same_folded(std::string_view a, std::string_view b)
{
    auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<Meaning> read_cme(std::string_view rest)
{
    const std::string_view err = trim(rest);
    if (err.empty()) return std::nullopt;
    Words w("+CME ERROR: the command failed");
    if (const auto code = number(Field{err}, 9999)) {
        const Row* row = find(table::cme_error, *code);
        if (!row) return std::nullopt;
        w.fact("Error " + num(*code) + ": " + text(row->words));
        w.cite(row->source);
    } else {
        // The verbose form (AT+CMEE=2): the code for the text, however its letters are cased.
        std::string codes;
        for (const Row& row : table::cme_error) {
            if (!same_folded(row.words, err)) continue;
            if (!codes.empty()) codes += " or ";
            codes += num(row.low);
            w.cite(row.source);
        }
        if (codes.empty()) return std::nullopt;
        w.fact("\u201c" + text(err) + "\u201d is error " + codes);
    }
    w.fact("A final result: no OK or ERROR follows it");
    return w.done();
}

// ---- +CPIN

std::optional<Meaning> read_cpin(std::string_view rest)
{
    const std::string_view code = trim(rest);
    const NamedRow* row = find(table::cpin_code, code);
    if (!row) return std::nullopt;
    Words w("+CPIN: what the SIM waits for");
    w.cite(section::cpin);
    w.fact(text(row->name) + ": " + text(row->words));
    w.cite(row->source);
    return w.done();
}

// ---- +SHREQ, +SHREAD, +SHSTATE

std::optional<Meaning> read_shreq(std::string_view rest)
{
    const auto f = split_fields(rest);
    if (!f) return std::nullopt;
    if (f->size() == 3) {
        // The request's result, sent when the server has answered.
        const NamedRow* method = (*f)[0].quoted ? find(table::shreq_method, (*f)[0].text) : nullptr;
        const auto status = number((*f)[1], 999);
        const auto length = number((*f)[2], 999999999);
        const Row* kind = status ? find(table::http_class, *status) : nullptr;
        if (!method || !kind || !length) return std::nullopt;
        Words w("+SHREQ: the HTTP(S) request's result");
        w.cite(section::shreq);
        w.fact("Method: " + text(method->words));
        if (const Row* phrase = find(table::http_status, *status)) {
            w.fact("Status: " + num(*status) + " " + text(phrase->words) + ", " + text(kind->words));
            w.cite(phrase->source);
        } else {
            w.fact("Status: " + num(*status) + ", " + text(kind->words) + " (no reason phrase in RFC 9110)");
            w.cite(kind->source);
        }
        if (*length == 0) {
            w.fact("Body: none (0 bytes), nothing to read");
        } else {
            w.fact("Body: " + num(*length) + " bytes, held by the module; AT+SHREAD may ask for no more");
            w.cite(section::shread);
        }
        return w.done();
    }
    if (f->size() == 2) {
        // The read form: the request set with AT+SHREQ=<url>,<type>.
        const Field& url = (*f)[0];
        const auto type = number((*f)[1], 9);
        const Row* row = type ? find(table::shreq_type, *type) : nullptr;
        if (!row || !(url.quoted || url.empty())) return std::nullopt;
        Words w("+SHREQ: the HTTP(S) request set");
        w.cite(section::shreq);
        if (!url.text.empty()) w.fact("URL: " + text(url.text));
        w.fact("Type", *row, "<type>", *type);
        return w.done();
    }
    return std::nullopt;
}

std::optional<Meaning> read_shread(std::string_view rest)
{
    const auto f = split_fields(rest);
    if (!f || f->size() != 1) return std::nullopt;
    const auto n = number((*f)[0], 2048);
    if (!n || *n == 0) return std::nullopt;
    Words w("+SHREAD: part of the HTTP(S) body follows");
    w.cite(section::shread);
    w.fact("The next " + num(*n) + (*n == 1 ? " byte is" : " bytes are") +
           " the body's, line breaks included (<data_len>)");
    w.fact("At most 2048 bytes a line: a longer read comes as several +SHREAD lines");
    return w.done();
}

std::optional<Meaning> read_shstate(std::string_view rest)
{
    const auto f = split_fields(rest);
    if (!f || f->size() != 1) return std::nullopt;
    const auto status = number((*f)[0], 9);
    const Row* row = status ? find(table::shstate_status, *status) : nullptr;
    if (!row) return std::nullopt;
    Words w("+SHSTATE: the HTTP(S) connection");
    w.fact("HTTP(S) connection", *row, "<status>", *status);
    return w.done();
}

// ---- +APP PDP, +CNACT, +CGACT, +CGATT

std::optional<Meaning> read_app_pdp(std::string_view rest)
{
    const auto f = split_fields(rest);
    if (!f || f->size() != 2 || (*f)[1].quoted) return std::nullopt;
    const auto index = number((*f)[0], 3);
    const NamedRow* state = find(table::app_pdp_state, (*f)[1].text);
    if (!index || !state) return std::nullopt;
    Words w("+APP PDP: the app network");
    w.cite(section::cnact);
    w.fact("App network " + num(*index) + " (<pdpidx>): " + text(state->words));
    w.cite(state->source);
    w.cite(section::urc);
    return w.done();
}

bool is_ipv4(std::string_view s)
{
    int parts = 0;
    for (;;) {
        std::size_t digits = 0;
        int value = 0;
        while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9' && digits < 3) {
            value = value * 10 + (s[digits] - '0');
            ++digits;
        }
        if (digits == 0 || value > 255) return false;
        ++parts;
        s.remove_prefix(digits);
        if (s.empty()) return parts == 4;
        if (s.front() != '.' || parts == 4) return false;
        s.remove_prefix(1);
    }
}

std::optional<Meaning> read_cnact(std::string_view rest)
{
    const auto f = split_fields(rest);
    if (!f || f->size() != 3) return std::nullopt;
    const auto index = number((*f)[0], 3);
    const auto status = number((*f)[1], 9);
    const Row* row = status ? find(table::cnact_status, *status) : nullptr;
    const Field& address = (*f)[2];
    if (!index || !row || !address.quoted || !is_ipv4(address.text)) return std::nullopt;
    Words w("+CNACT: an app network");
    w.cite(section::cnact);
    w.fact("App network " + num(*index) + " (<pdpidx>): " + text(row->words) + " (<statusx> " + num(*status) +
           ")");
    if (address.text == "0.0.0.0") {
        w.fact("Address: none (0.0.0.0)");
    } else {
        w.fact("Address: " + text(address.text));
    }
    return w.done();
}

std::optional<Meaning> read_cgact(std::string_view rest)
{
    const auto f = split_fields(rest);
    if (!f || f->size() != 2) return std::nullopt;
    const auto cid = number((*f)[0], 15);
    const auto state = number((*f)[1], 9);
    const Row* row = state ? find(table::cgact_state, *state) : nullptr;
    if (!cid || *cid == 0 || !row) return std::nullopt;
    Words w("+CGACT: a PDP context");
    w.fact("PDP context " + num(*cid) + " (<cid>): " + text(row->words) + " (<state> " + num(*state) + ")");
    w.cite(row->source);
    return w.done();
}

std::optional<Meaning> read_cgatt(std::string_view rest)
{
    const auto f = split_fields(rest);
    if (!f || f->size() != 1) return std::nullopt;
    const auto state = number((*f)[0], 9);
    const Row* row = state ? find(table::cgatt_state, *state) : nullptr;
    if (!row) return std::nullopt;
    Words w("+CGATT: the packet domain service");
    w.fact("Packet domain (GPRS, LTE data)", *row, "<state>", *state);
    return w.done();
}

// ---- *PSUTTZ, DST

struct DateTime {
    long long year, month, day, hour, minute, second;
};

bool leap(long long y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

long long days_in_month(long long y, long long m)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

bool valid(const DateTime& t)
{
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= days_in_month(t.year, t.month) &&
           t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

// Moves t by minutes (less than a day either way), across midnight and month and year ends.
DateTime shifted(DateTime t, long long minutes)
{
    long long m = t.hour * 60 + t.minute + minutes;
    if (m < 0) {
        m += 24 * 60;
        if (--t.day == 0) {
            if (--t.month == 0) {
                t.month = 12;
                --t.year;
            }
            t.day = days_in_month(t.year, t.month);
        }
    } else if (m >= 24 * 60) {
        m -= 24 * 60;
        if (++t.day > days_in_month(t.year, t.month)) {
            t.day = 1;
            if (++t.month == 13) {
                t.month = 1;
                ++t.year;
            }
        }
    }
    t.hour = m / 60;
    t.minute = m % 60;
    return t;
}

std::string date_time(const DateTime& t)
{
    return num(t.year) + "-" + two_digits(t.month) + "-" + two_digits(t.day) + " " + two_digits(t.hour) +
           ":" + two_digits(t.minute) + ":" + two_digits(t.second);
}

// "+04", "-20", "+8": quarters of an hour, -96 to +96.
std::optional<long long> zone_quarters(const Field& f)
{
    if (!f.quoted) return std::nullopt;
    std::string_view s = f.text;
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.size() > 2) return std::nullopt;
    const auto v = number(Field{s}, 96);
    if (!v) return std::nullopt;
    return negative ? -*v : *v;
}

// Exactly n decimal digits at s[at].
std::optional<long long> digits_at(std::string_view s, std::size_t at, std::size_t n)
{
    if (at + n > s.size()) return std::nullopt;
    return number(Field{s.substr(at, n)}, 999999999);
}

std::optional<Meaning> read_psuttz(std::string_view rest)
{
    DateTime t{};
    Fields tail;
    bool short_year = false;
    rest = trim(rest);
    if (const auto f = split_fields(rest); f && f->size() == 8 && (*f)[0].text.size() == 4) {
        // The manual's form: <year>,<month>,<day>,<hour>,<min>,<sec>,"<time zone>",<dst>
        long long* parts[] = {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second};
        for (std::size_t i = 0; i < 6; ++i) {
            const auto v = number((*f)[i], 9999);
            if (!v) return std::nullopt;
            *parts[i] = *v;
        }
        tail.assign(f->begin() + 6, f->end());
    } else {
        // SIM70x0 firmware: yy/MM/dd,hh:mm:ss","<time zone>",<dst>, a stray quote after the
        // time and none before it (the quotes of "yy/MM/dd,hh:mm:ss" are taken either way).
        std::string_view s = rest;
        if (!s.empty() && s.front() == '"') s.remove_prefix(1);
        if (s.size() < 17 || s[2] != '/' || s[5] != '/' || s[8] != ',' || s[11] != ':' || s[14] != ':')
            return std::nullopt;
        long long* parts[] = {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second};
        for (std::size_t i = 0; i < 6; ++i) {
            const auto v = digits_at(s, i * 3, 2);
            if (!v) return std::nullopt;
            *parts[i] = *v;
        }
        t.year += 2000;  // the year's last two digits, as AT+CCLK gives them
        short_year = true;
        s.remove_prefix(17);
        if (!s.empty() && s.front() == '"') s.remove_prefix(1);
        if (s.empty() || s.front() != ',') return std::nullopt;
        const auto zone_and_dst = split_fields(s.substr(1));
        if (!zone_and_dst) return std::nullopt;
        tail = *zone_and_dst;
    }
    if (tail.size() != 2 || !valid(t)) return std::nullopt;
    const auto zone = zone_quarters(tail[0]);
    const auto dst = number(tail[1], 9);
    const Row* saving = dst ? find(table::dst, *dst) : nullptr;
    if (!zone || !saving) return std::nullopt;

    Words w("*PSUTTZ: the network's time");
    w.cite(section::clts);
    w.fact("Universal time (UTC): " + date_time(t) +
           (short_year ? " (the year sent as its last two digits)" : ""));
    const long long minutes = *zone * 15;
    const long long whole = minutes < 0 ? -minutes : minutes;
    w.fact("Time zone: UTC" + text(minutes < 0 ? "\u2212" : "+") + two_digits(whole / 60) + ":" +
           two_digits(whole % 60) + " (" + signed_num(*zone) + " quarters of an hour)");
    w.cite(section::cclk);
    w.fact("Daylight saving: " + text(saving->words) + (*dst ? ", included in the time zone" : "") +
           " (<dst> " + num(*dst) + ")");
    w.fact("Local time: " + date_time(shifted(t, minutes)));
    return w.done();
}

std::optional<Meaning> read_dst(std::string_view rest)
{
    const auto f = split_fields(rest);
    if (!f || f->size() != 1) return std::nullopt;
    const auto dst = number((*f)[0], 9);
    const Row* row = dst ? find(table::dst, *dst) : nullptr;
    if (!row) return std::nullopt;
    Words w("DST: the network's daylight saving time");
    w.fact("The network's time zone has " + text(row->words) + " (<dst> " + num(*dst) + ")");
    w.cite(row->source);
    return w.done();
}

// ---- The answers known, by the text they start with.

struct Reader {
    std::string_view prefix;
    std::optional<Meaning> (*read)(std::string_view rest);
};

constexpr Reader kReaders[] = {
    {"+CSQ:", read_csq},         {"+CREG:", read_creg},     {"+CGREG:", read_cgreg},
    {"+CEREG:", read_cereg},     {"+CME ERROR:", read_cme}, {"+CPIN:", read_cpin},
    {"+SHREQ:", read_shreq},     {"+SHREAD:", read_shread}, {"+SHSTATE:", read_shstate},
    {"+APP PDP:", read_app_pdp}, {"+CNACT:", read_cnact},   {"+CGACT:", read_cgact},
    {"+CGATT:", read_cgatt},     {"*PSUTTZ:", read_psuttz}, {"DST:", read_dst},
};

}  // namespace

std::optional<Meaning> explain_answer(std::string_view line)
{
    if (line.size() > kLongestAnswer) return std::nullopt;
    line = trim(line);
    for (const Reader& reader : kReaders) {
        if (line.substr(0, reader.prefix.size()) == reader.prefix)
            return reader.read(line.substr(reader.prefix.size()));
    }
    return std::nullopt;
}

std::string to_text(const Meaning& meaning)
{
    std::string out = meaning.title;
    for (const std::string& fact : meaning.facts) out.append("\n").append(fact);
    for (const Source& source : meaning.sources) {
        out.append("\nSource: ").append(source.document).append(", ").append(source.section);
    }
    return out;
}

}  // namespace talvero::explain
