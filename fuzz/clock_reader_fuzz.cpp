// read_cclk against a checker written apart from it. The line is "+CCLK:", blanks (spaces,
// tabs), a double quote, twenty characters "yy/MM/dd,hh:mm:ss±zz" (each y, M, d, h, m, s, z a
// decimal digit, ± a plus or minus sign), a double quote, and blanks. The year is 19yy for
// yy of 69 or more, else 20yy; the date must exist, the time be 00:00:00 to 23:59:59, the
// zone at most 96 quarters of an hour either way. UTC is the local time less the zone,
// worked out here through a count of days since 1970, not by moving the fields.

#include "fuzz/fuzz_check.h"
#include "text/answer_clock.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

using namespace talvero;

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long days_from_civil(long long y, long long m, long long d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

text::DateTime civil_from_minutes(long long minutes, int second)
{
    long long days = minutes / 1440;
    long long rest = minutes % 1440;
    if (rest < 0) {
        rest += 1440;
        --days;
    }
    // The date of a day count, by trying the days of its year: slow and plain.
    long long y = 1970 + days / 366 - 2;
    while (days_from_civil(y + 1, 1, 1) <= days) ++y;
    while (days_from_civil(y, 1, 1) > days) --y;
    long long m = 1;
    while (m < 12 && days_from_civil(y, m + 1, 1) <= days) ++m;
    const long long d = days - days_from_civil(y, m, 1) + 1;
    return {static_cast<int>(y),         static_cast<int>(m),         static_cast<int>(d),
            static_cast<int>(rest / 60), static_cast<int>(rest % 60), second};
}

bool blank(char ch)
{
    return ch == ' ' || ch == '\t';
}

std::optional<text::Cclk> expected(std::string_view line)
{
    if (line.substr(0, 6) != "+CCLK:") return std::nullopt;
    std::string_view s = line.substr(6);
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    if (s.size() != 22 || s.front() != '"' || s.back() != '"') return std::nullopt;
    s = s.substr(1, 20);
    constexpr std::string_view shape = "99/99/99,99:99:99s99";
    int v[7] = {};
    int k = 0;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = s[i];
        if (shape[i] == '9') {
            if (c < '0' || c > '9') return std::nullopt;
            if (i + 1 < shape.size() && shape[i + 1] == '9') {
                v[k] = (c - '0') * 10;
            } else {
                v[k++] += c - '0';
            }
        } else if (shape[i] == 's') {
            if (c != '+' && c != '-') return std::nullopt;
        } else if (c != shape[i]) {
            return std::nullopt;
        }
    }
    text::Cclk c;
    c.two_digit_year = v[0];
    c.local = {v[0] < 69 ? 2000 + v[0] : 1900 + v[0], v[1], v[2], v[3], v[4], v[5]};
    c.zone = s[17] == '-' ? -v[6] : v[6];
    if (v[6] > 96 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[3] > 23 || v[4] > 59 || v[5] > 59)
        return std::nullopt;
    const int next_year = v[1] == 12 ? c.local.year + 1 : c.local.year;
    const int next_month = v[1] == 12 ? 1 : v[1] + 1;
    if (v[2] > days_from_civil(next_year, next_month, 1) - days_from_civil(c.local.year, v[1], 1))
        return std::nullopt;
    const long long local_minutes = days_from_civil(c.local.year, v[1], v[2]) * 1440 + v[3] * 60 + v[4];
    c.utc = civil_from_minutes(local_minutes - c.zone * 15, v[5]);
    return c;
}

void print(const char* label, const std::optional<text::Cclk>& c)
{
    if (!c) {
        std::fprintf(stderr, "  %s: nothing\n", label);
        return;
    }
    std::fprintf(stderr, "  %s: %04d-%02d-%02d %02d:%02d:%02d zone %d, UTC %04d-%02d-%02d %02d:%02d:%02d\n",
                 label, c->local.year, c->local.month, c->local.day, c->local.hour, c->local.minute,
                 c->local.second, c->zone, c->utc.year, c->utc.month, c->utc.day, c->utc.hour, c->utc.minute,
                 c->utc.second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto got = text::read_cclk(line);
    const auto want = expected(line);
    if (got != want) {
        fuzz::print_escaped("line", line);
        print("read", got);
        print("checker", want);
        fuzz::fail("read_cclk disagrees with the checker");
    }
    if (got && !text::is_valid(got->utc)) fuzz::fail("a UTC time that does not exist");
    return 0;
}
