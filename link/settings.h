#pragma once
// Every fixed value and timing of the program in one place. Tests shorten the timings
// through Timings::scaled(); the program itself always runs with Timings{}.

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
inline constexpr int CGACT_RETRIES = 5;
// Not consulted: the signal poll ends on any value other than 99.
inline constexpr int CSQ_SIGNAL_THRESHOLD = 10;

struct Timings {
    // Command exchange.
    milliseconds attempt_timeout{5000};  // default wait per attempt
    milliseconds chunk_wait{200};        // longest take before the time limit is tested again
    milliseconds retry_pause{500};       // after an unanswered attempt and a failed recovery try
    int recovery_tries = 10;
    milliseconds recovery_wait{3000};

    // Network bring-up: the signal poll.
    milliseconds csq_before_drain{1000};
    milliseconds csq_no_answer_pause{1000};
    milliseconds csq_no_signal_pause{2000};

    // HTTP request sequence.
    milliseconds shreq_timeout{20000};
    milliseconds shread_timeout{15000};
    milliseconds cgact_after_activate{2000};
    milliseconds cgact_after_query{1000};
    milliseconds cgact_retry_pause{2000};

    // Every duration multiplied by factor (counts unchanged).
    Timings scaled(double factor) const
    {
        auto s = [factor](milliseconds d) {
            return milliseconds(static_cast<long long>(static_cast<double>(d.count()) * factor));
        };
        Timings t = *this;
        t.attempt_timeout = s(attempt_timeout);
        t.chunk_wait = s(chunk_wait);
        t.retry_pause = s(retry_pause);
        t.recovery_wait = s(recovery_wait);
        t.csq_before_drain = s(csq_before_drain);
        t.csq_no_answer_pause = s(csq_no_answer_pause);
        t.csq_no_signal_pause = s(csq_no_signal_pause);
        t.shreq_timeout = s(shreq_timeout);
        t.shread_timeout = s(shread_timeout);
        t.cgact_after_activate = s(cgact_after_activate);
        t.cgact_after_query = s(cgact_after_query);
        t.cgact_retry_pause = s(cgact_retry_pause);
        return t;
    }
};

}  // namespace talvero
