/*
 * Turns decoded values into the text of a meaning: Words collects facts and their sources, and the
 * free functions format numbers, durations, dates and zones, building on num and two_digits.
 */
#include "explain/words.h"

#include <algorithm>

namespace talvero::explain {

void Words::cite(const Source& source)
{
    // A linear search keeps the sources in the order first cited.
    if (std::find(meaning_.sources.begin(), meaning_.sources.end(), source) == meaning_.sources.end())
        meaning_.sources.push_back(source);
}

void Words::fact(std::string_view label, const Row& row, std::string_view name, long long value)
{
    fact(std::string(label) + ": " + std::string(row.words) + " (" + std::string(name) + " " +
         std::to_string(value) + ")");
    cite(row.source);
}

// This and two_digits are built by appending: GCC 12 reports a false -Wrestrict for a
// literal + std::string at -O3 (the Windows build).
std::string signed_num(long long v)
{
    if (v >= 0) return num(v);
    std::string out = "\u2212";
    out += num(-v);
    return out;
}

std::string two_digits(long long v)
{
    // Pads only; 123 stays "123", and a negative value would give "0-5", so callers pass
    // magnitudes.
    std::string out = v < 10 ? "0" : "";
    out += num(v);
    return out;
}

std::string duration(long long seconds)
{
    auto unit = [](long long n, const char* one) { return num(n) + " " + one + (n == 1 ? "" : "s"); };
    // The largest unit that divides evenly wins, so nothing is rounded: 5400 gives "90 minutes".
    // Zero divides by everything, so it is excluded here to read "0 seconds".
    if (seconds != 0 && seconds % 3600 == 0) return unit(seconds / 3600, "hour");
    if (seconds != 0 && seconds % 60 == 0) return unit(seconds / 60, "minute");
    return unit(seconds, "second");
}

std::string date_time(const text::DateTime& t)
{
    return num(t.year) + "-" + two_digits(t.month) + "-" + two_digits(t.day) + " " + two_digits(t.hour) +
           ":" + two_digits(t.minute) + ":" + two_digits(t.second);
}

std::string zone_words(long long quarters)
{
    const long long minutes = quarters * 15;
    // The sign is written separately, since -2 quarters is -30 minutes and its zero hour would
    // lose it: "−00:30".
    const long long whole = minutes < 0 ? -minutes : minutes;
    return "UTC" + text(minutes < 0 ? "\u2212" : "+") + two_digits(whole / 60) + ":" +
           two_digits(whole % 60) + " (" + signed_num(quarters) + " quarters of an hour)";
}

}  // namespace talvero::explain
