#pragma once
// The module's real-time clock as AT+CCLK shows it: "yy/MM/dd,hh:mm:ss±zz", local time with
// the zone in quarters of an hour. No clock is read here; times are seconds counted as if
// the calendar were UTC (the zone says how far local time is from it).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvero::sim::detail {

// Days from 1970-01-01 to y-m-d (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d);
// Seconds from 1970-01-01 00:00:00.
std::int64_t civil_seconds(std::int64_t y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s);

// What the clock reads at power-up, until it is set: the manual's example reads
// "80/01/06,00:37:28+00" 37 minutes after one.
inline constexpr std::int64_t kPowerUpTime = 315964800;  // 1980-01-06 00:00:00

// The manual's zone range, in quarters of an hour.
inline constexpr int kZoneMin = -96;
inline constexpr int kZoneMax = 96;

struct ClockSetting {
    std::int64_t local = 0;  // civil_seconds of the local time
    int zone = 0;            // quarters of an hour east of UTC
};

// "yy/MM/dd,hh:mm:ss±zz", each field in range (yy 80-99 is 1980-1999, 00-79 is 2000-2079,
// the years the clock runs through); nullopt for anything else, the zone included.
std::optional<ClockSetting> parse_clock(std::string_view text);
// The same form, of a local time (1980-2079) and a zone.
std::string format_clock(std::int64_t local, int zone);

}  // namespace talvero::sim::detail
