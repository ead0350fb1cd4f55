// *PSUTTZ, DST, +CCLK: the network's time and zone, its daylight saving, and the module's own
// clock. +CCLK is read by text/answer_clock.h, which the HTTPS steps use too.

#include "explain/families.h"
#include "explain/words.h"
#include "text/answer_clock.h"

namespace talvero::explain {

namespace {

using namespace section;

constexpr Row kDst[] = {
    {0, 0, "no adjustment for daylight saving time", clts},
    {1, 1, "+1 hour for daylight saving time", clts},
    {2, 2, "+2 hours for daylight saving time", clts},
};

// The first year this program's clock check takes as set: a module's clock that reads an
// earlier one has not been set since power-up (the manual's example reads 80/01/06).
constexpr int kFirstSetYear = 2024;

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

std::optional<Meaning> read_psuttz(std::string_view line)
{
    std::string_view rest = trim(rest_of(line, "*PSUTTZ:"));
    text::DateTime t{};
    std::vector<Field> tail;
    bool short_year = false;
    int* parts[] = {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second};
    if (const auto f = split_fields(rest); f && f->size() == 8 && (*f)[0].text.size() == 4) {
        // The manual's form: <year>,<month>,<day>,<hour>,<min>,<sec>,"<time zone>",<dst>
        for (std::size_t i = 0; i < 6; ++i) {
            const auto v = number((*f)[i], 9999);
            if (!v) return std::nullopt;
            *parts[i] = static_cast<int>(*v);
        }
        tail.assign(f->begin() + 6, f->end());
    } else {
        // SIM70x0 firmware: yy/MM/dd,hh:mm:ss","<time zone>",<dst>, a stray quote after the
        // time and none before it (the quotes of "yy/MM/dd,hh:mm:ss" are taken either way).
        std::string_view s = rest;
        if (!s.empty() && s.front() == '"') s.remove_prefix(1);
        if (s.size() < 17 || s[2] != '/' || s[5] != '/' || s[8] != ',' || s[11] != ':' || s[14] != ':')
            return std::nullopt;
        for (std::size_t i = 0; i < 6; ++i) {
            const auto v = digits_at(s, i * 3, 2);
            if (!v) return std::nullopt;
            *parts[i] = static_cast<int>(*v);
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
    if (tail.size() != 2 || !text::is_valid(t)) return std::nullopt;
    const auto zone = zone_quarters(tail[0]);
    const auto dst = number(tail[1], 9);
    const Row* saving = dst ? find(kDst, *dst) : nullptr;
    if (!zone || !saving) return std::nullopt;

    Words w("*PSUTTZ: the network's time");
    w.cite(section::clts);
    w.fact("Universal time (UTC): " + date_time(t) +
           (short_year ? " (the year sent as its last two digits)" : ""));
    w.fact("Time zone: " + zone_words(*zone));
    w.cite(section::cclk);
    w.fact("Daylight saving: " + text(saving->words) + (*dst ? ", included in the time zone" : "") +
           " (<dst> " + num(*dst) + ")");
    w.fact("Local time: " + date_time(text::shifted(t, static_cast<int>(*zone) * 15)));
    return w.done();
}

std::optional<Meaning> read_dst(std::string_view line)
{
    const auto f = split_fields(rest_of(line, "DST:"));
    if (!f || f->size() != 1) return std::nullopt;
    const auto dst = number((*f)[0], 9);
    const Row* row = dst ? find(kDst, *dst) : nullptr;
    if (!row) return std::nullopt;
    Words w("DST: the network's daylight saving time");
    w.fact("The network's time zone has " + text(row->words) + " (<dst> " + num(*dst) + ")");
    w.cite(row->source);
    return w.done();
}

std::optional<Meaning> read_cclk(std::string_view line)
{
    const auto c = text::read_cclk(line);
    if (!c) return std::nullopt;
    Words w("+CCLK: the module's clock");
    w.cite(section::cclk);
    w.fact("Local time: " + date_time(c->local) + " (the year sent as its last two digits, " +
           two_digits(c->two_digit_year) + ")");
    w.fact("Time zone: " + zone_words(c->zone));
    w.fact("Universal time (UTC): " + date_time(c->utc));
    w.cite(section::clts);  // the clock keeps local time; *PSUTTZ gives UTC
    if (c->local.year < kFirstSetYear) {
        w.fact("Not set since power-up: a year before " + num(kFirstSetYear) +
               " is where the clock starts (the manual's example reads 80/01/06); AT+CCLK=<time> sets it, "
               "AT+CLTS=1 lets the network set it");
        w.fact("HTTPS checks a server's certificate against this clock, unless told to ignore it "
               "(AT+CSSLCFG=\"ignorertctime\")");
        w.cite(section::csslcfg);
    }
    return w.done();
}

constexpr Reader kReaders[] = {{"*PSUTTZ:", read_psuttz}, {"DST:", read_dst}, {"+CCLK:", read_cclk}};
constexpr Table kTables[] = {{"dst", kDst}};

}  // namespace

const Family family::clock{"clock", kReaders, kTables};

}  // namespace talvero::explain
