/*
 * Converts between a clock text such as "24/02/29,12:00:00+04" and seconds of local time counted
 * from 1970-01-01. The zone travels beside the seconds and is not added to them in either
 * direction. Parsing checks the shape, then the ranges, and only then does the day arithmetic;
 * formatting runs that arithmetic backwards.
 */
#include "tools/modem/rtc.h"

namespace talvero::sim::detail {

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    // Years start in March here, so the leap day falls at the end and month lengths need no leap
    // case.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // For 1970-01-01 the year is 1969, so era is 4, yoe 369 and doy 306; doe is then 135080, and 4
    // * 146097 + 135080 - 719468 gives day 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t civil_seconds(std::int64_t y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s)
{
    return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

namespace {

bool leap(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned days_in_month(std::int64_t y, unsigned m)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Two digits at s[at], or -1.
int two_digits(std::string_view s, std::size_t at)
{
    if (at + 2 > s.size()) return -1;
    const char a = s[at], b = s[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

}  // namespace

std::optional<ClockSetting> parse_clock(std::string_view t)
{
    // yy/MM/dd,hh:mm:ss±zz
    static constexpr std::string_view kShape = "dd/dd/dd,dd:dd:dd#dd";
    // The whole shape is checked first, so two_digits cannot return -1 further down.
    if (t.size() != kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == 'd') {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
        } else if (kShape[i] == '#') {
            if (t[i] != '+' && t[i] != '-') return std::nullopt;
        } else if (t[i] != kShape[i]) {
            return std::nullopt;
        }
    }
    const int yy = two_digits(t, 0), mo = two_digits(t, 3), d = two_digits(t, 6);
    const int h = two_digits(t, 9), mi = two_digits(t, 12), s = two_digits(t, 15);
    const int zz = two_digits(t, 18) * (t[17] == '-' ? -1 : 1);
    // 80 to 99 mean 1980 to 1999, and 00 to 79 mean 2000 to 2079.
    const std::int64_t year = yy >= 80 ? 1900 + yy : 2000 + yy;
    // The month's range must be tested before days_in_month, which uses it as a table index. The
    // year matters too: 29 February passes for 24 but not for 23.
    if (mo < 1 || mo > 12 || d < 1 ||
        static_cast<unsigned>(d) > days_in_month(year, static_cast<unsigned>(mo)) || h > 23 || mi > 59 ||
        s > 59 || zz < kZoneMin || zz > kZoneMax)
        return std::nullopt;
    return ClockSetting{civil_seconds(year, static_cast<unsigned>(mo), static_cast<unsigned>(d),
                                      static_cast<unsigned>(h), static_cast<unsigned>(mi),
                                      static_cast<unsigned>(s)),
                        zz};
}

std::string format_clock(std::int64_t local, int zone)
{
    // civil_from_days, the inverse of days_from_civil
    std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    // The division above rounds down, so this stays within 0 to 86399 before 1970 as well: local
    // -1 is day -1, second 86399, or 23:59:59.
    const std::int64_t secs = local - days * 86400;
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    // The corrections take out the leap days before dividing. On an era's last day, 146096, they
    // give 145999 / 365 = 399; without the last term it would be 146000 / 365 = 400, a year too
    // far.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March: doy 306 gives mp 10, hence month 1 and day 1, and the year
    // below gains one for January and February.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
    const int fields[] = {static_cast<int>((year % 100 + 100) % 100),
                          static_cast<int>(month),
                          static_cast<int>(day),
                          static_cast<int>(secs / 3600),
                          static_cast<int>(secs / 60 % 60),
                          static_cast<int>(secs % 60),
                          zone < 0 ? -zone : zone};
    static constexpr char kAfter[] = "//,::#";  // what follows each field; '#' the zone's sign
    std::string out;
    for (std::size_t i = 0; i < 7; ++i) {
        const int v = fields[i] % 100;
        out += static_cast<char>('0' + v / 10);
        out += static_cast<char>('0' + v % 10);
        // The zone's sign is written as a separator because its field holds the magnitude alone:
        // zone -8 ends the text with "-08".
        if (i < 6) out += kAfter[i] == '#' ? (zone < 0 ? '-' : '+') : kAfter[i];
    }
    return out;
}

}  // namespace talvero::sim::detail
