#pragma once
// The link's fixed values and timings: the reader's reads and the command waits.
// Tests shorten the timings through LinkTimings::scaled() (or the program-wide
// Timings::scaled(), app/settings.h); the program itself always runs with the defaults.

#include <chrono>
#include <cstddef>
#include <string_view>

namespace talvero {

using std::chrono::milliseconds;

// The longest a read waits (so the reader notices a stop), and how long a line the module
// has not ended yet may stay quiet before the log takes it as it is (a "> " prompt). The
// waits do not wait for either: they get every piece as soon as it is read.
inline constexpr milliseconds READ_TIMEOUT{500};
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
    milliseconds retry_pause{500};  // after an unanswered attempt and a failed recovery try
    int recovery_tries = 10;
    milliseconds recovery_wait{3000};

    // Every duration multiplied by factor (counts unchanged).
    LinkTimings scaled(double factor) const
    {
        LinkTimings t = *this;
        for (milliseconds* d : {&t.attempt_timeout, &t.attach_attempt_timeout, &t.connect_attempt_timeout,
                                &t.retry_pause, &t.recovery_wait}) {
            *d = scale_duration(*d, factor);
        }
        return t;
    }

    // The wait per attempt for a command line (trimmed, any case) when its caller gives none.
    milliseconds attempt_timeout_for(std::string_view cmd) const;
};

}  // namespace link
}  // namespace talvero
