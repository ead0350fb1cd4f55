#pragma once
// The link's fixed values and timings: the reader's read window and the command waits.
// Tests shorten the timings through LinkTimings::scaled() (or the program-wide
// Timings::scaled(), app/settings.h); the program itself always runs with the defaults.

#include <chrono>
#include <cstddef>
#include <string_view>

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
    // Commands the module may work on for longer than that: sent again before it has
    // answered, the module answers both, and every later command takes the answer meant for
    // the one before. Each waits its command's own maximum before it is sent again.
    //  - AT+CGATT=1: the AT manual's maximum response time for the attach, 75 s.
    //  - AT+SHCONN: "7 s timeout for SHCONN seems to work ok, 10 s+ safer" (a SIM7080G user,
    //    HTTPS); a refusal came 25.4 s after the command in a SIM7000E capture. 30 s.
    milliseconds attach_attempt_timeout{75000};
    milliseconds connect_attempt_timeout{30000};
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
        for (milliseconds* d : {&t.attempt_timeout, &t.attach_attempt_timeout, &t.connect_attempt_timeout,
                                &t.chunk_wait, &t.retry_pause, &t.recovery_wait}) {
            *d = scale_duration(*d, factor);
        }
        return t;
    }

    // The wait per attempt for a command line (trimmed, any case) when its caller gives none.
    milliseconds attempt_timeout_for(std::string_view cmd) const;
};

}  // namespace link
}  // namespace talvero
