/*
 * Turns a +CCLK answer into a checked local time, its zone and the same moment in UTC. read_cclk
 * checks the layout, reads the digit pairs, validates the date and only then calls shifted, which
 * relies on a valid date.
 */
#include "text/answer_clock.h"

#include "text/answer_fields.h"

namespace talvero::text {

namespace {

bool leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Exactly two decimal digits at s[at].
std::optional<int> two_digits_at(std::string_view s, std::size_t at)
{
    // Checked first, so both characters below exist. Signs and spaces are refused.
    if (at + 2 > s.size()) return std::nullopt;
    const char a = s[at];
    const char b = s[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    return (a - '0') * 10 + (b - '0');
}

}  // namespace

// month must be 1 to 12, as it indexes the table unchecked.
int days_in_month(int year, int month)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

bool is_valid(const DateTime& t)
{
    // The order matters: the month is checked before days_in_month uses it. The year is not
    // limited.
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= days_in_month(t.year, t.month) &&
           t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

DateTime shifted(DateTime t, int minutes)
{
    // Minutes since midnight. At most one day is carried, so a move of up to 1440 minutes works:
    // 2024-03-01 00:30 less 60 gives -30, then 1410, which is 23:30 on 2024-02-29.
    int m = t.hour * 60 + t.minute + minutes;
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

std::optional<Cclk> read_cclk(std::string_view line)
{
    const auto rest = after_prefix(line, "+CCLK:");
    if (!rest) return std::nullopt;
    const auto f = split_fields(*rest);
    if (!f || f->size() != 1 || !(*f)[0].quoted) return std::nullopt;
    // yy/MM/dd,hh:mm:ss±zz
    const std::string_view s = (*f)[0].text;
    // The length comes first, so the fixed positions can be indexed.
    if (s.size() != 20 || s[2] != '/' || s[5] != '/' || s[8] != ',' || s[11] != ':' || s[14] != ':' ||
        (s[17] != '+' && s[17] != '-'))
        return std::nullopt;
    int parts[7] = {};
    constexpr std::size_t kAt[] = {0, 3, 6, 9, 12, 15, 18};
    for (std::size_t i = 0; i < 7; ++i) {
        const auto v = two_digits_at(s, kAt[i]);
        if (!v) return std::nullopt;
        parts[i] = *v;
    }
    Cclk c;
    c.two_digit_year = parts[0];
    // 69 becomes 1969 and 68 becomes 2068.
    c.local = {parts[0] + (parts[0] >= 69 ? 1900 : 2000), parts[1], parts[2], parts[3], parts[4], parts[5]};
    c.zone = s[17] == '-' ? -parts[6] : parts[6];
    // Must precede shifted: it needs a real month, and 96 quarters are exactly the 1440 minutes it
    // can carry.
    if (!is_valid(c.local) || parts[6] > 96) return std::nullopt;
    // Local time is ahead of UTC for a positive zone, hence the minus: 10:00 with +08 moves by
    // -120 minutes to 08:00.
    c.utc = shifted(c.local, -c.zone * 15);
    return c;
}

}  // namespace talvero::text
