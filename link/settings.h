#pragma once
// The link's fixed values and timings: the reader's read window and the command waits.
// Tests shorten the timings through LinkTimings::scaled() (or the program-wide
// Timings::scaled(), app/settings.h); the program itself always runs with the defaults.

#include <chrono>
#include <cstddef>

namespace talvero {

using std::chrono::milliseconds;

inline constexpr milliseconds READ_TIMEOUT{500};
// The log's record of received text ends once the line has been quiet this long after
// something arrived (at the latest after READ_TIMEOUT or READ_CHUNK bytes), so an answer is
// usually logged whole. The command waits do not wait for it: they get every piece as soon
// as it is read. READ_TIMEOUT still bounds how long the reader takes to notice a stop.
inline constexpr milliseconds READ_IDLE_GAP{20};
inline constexpr std::size_t READ_CHUNK = 1024;
inline constexpr int MAX_RETRIES = 20;

namespace link {

inline milliseconds scale_duration(milliseconds d, double factor)
{
    return milliseconds(static_cast<long long>(static_cast<double>(d.count()) * factor));
}

struct LinkTimings {
    milliseconds attempt_timeout{5000};  // default wait per attempt
    // Longest take before the time limit is tested again: a wait tests its limit only
    // between takes, so an attempt of 5 s lasts up to 5.2 s, and 5.7 s with its pause.
    milliseconds chunk_wait{200};
    milliseconds retry_pause{500};  // after an unanswered attempt and a failed recovery try
    int recovery_tries = 10;
    milliseconds recovery_wait{3000};

    // Every duration multiplied by factor (counts unchanged).
    LinkTimings scaled(double factor) const
    {
        LinkTimings t = *this;
        for (milliseconds* d : {&t.attempt_timeout, &t.chunk_wait, &t.retry_pause, &t.recovery_wait}) {
            *d = scale_duration(*d, factor);
        }
        return t;
    }
};

}  // namespace link
}  // namespace talvero
