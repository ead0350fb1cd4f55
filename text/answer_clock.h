#pragma once
// The module's clock: +CCLK: "yy/MM/dd,hh:mm:ss±zz" (AT manual 3.2.20), its local time and
// zone, the zone in quarters of an hour from -96 to +96. No Qt, no I/O.

#include <optional>
#include <string_view>

namespace talvero::text {

struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    bool operator==(const DateTime&) const = default;
};

// Whether t is a date of the calendar and a time of day (23:59:59 at most; no leap second).
bool is_valid(const DateTime& t);

int days_in_month(int year, int month);

struct Cclk {
    DateTime local;          // as the module gives it: local time
    int two_digit_year = 0;  // yy as sent; local.year is 1969 to 2068 from it, as POSIX reads %y
    int zone = 0;            // quarters of an hour from UTC, -96 to +96
    DateTime utc;            // local less the zone

    bool operator==(const Cclk&) const = default;
};

// One line without its line break: "+CCLK: " then the quoted time, spaces or tabs around it.
// The zone's sign and its two digits are needed. nullopt for anything else, and for a date or
// time that does not exist.
std::optional<Cclk> read_cclk(std::string_view line);

// t moved by minutes (less than a day either way), across midnight and month and year ends.
DateTime shifted(DateTime t, int minutes);

}  // namespace talvero::text
