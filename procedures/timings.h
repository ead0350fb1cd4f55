#pragma once
// The procedures' fixed values and pauses. Tests shorten the pauses through
// ProcedureTimings::scaled() (or the program-wide Timings::scaled(), app/settings.h).

#include "link/settings.h"

namespace talvero {

inline constexpr int CGACT_RETRIES = 5;
// Not consulted: the signal poll ends on any value other than 99.
inline constexpr int CSQ_SIGNAL_THRESHOLD = 10;
// Tries of a read sized to the request's result: some firmware refuses a read sent less than
// 0.8-2 s after the result (+CME ERROR: 3, a SIM7080G user's report).
inline constexpr int SIZED_READ_TRIES = 3;

// The request's own limit: from AT+SHREQ's OK to its result line, and for its attempts.
inline constexpr int kResultWaitSeconds = 20;
// How long the signal poll goes on without a signal before it gives up.
inline constexpr int kSignalPollSeconds = 120;
// How long the registration poll goes on without a registration before it gives up.
inline constexpr int kRegistrationPollSeconds = 120;

namespace procedures {

struct ProcedureTimings {
    // Network bring-up: the signal poll.
    milliseconds csq_before_drain{1000};
    milliseconds csq_no_answer_pause{1000};
    milliseconds csq_no_signal_pause{2000};
    milliseconds signal_poll_limit{kSignalPollSeconds * 1000};
    // Network bring-up: the registration poll after the APN, AT+CEREG? and AT+CGREG? each time.
    milliseconds registration_poll_pause{2000};
    milliseconds registration_poll_limit{kRegistrationPollSeconds * 1000};

    // HTTP request sequence.
    milliseconds shreq_timeout{kResultWaitSeconds * 1000};
    milliseconds shread_timeout{15000};
    milliseconds cgact_after_activate{2000};
    milliseconds cgact_after_query{1000};
    milliseconds cgact_retry_pause{2000};
    // From AT+CNACT=0,1's OK to the module's "+APP PDP: 0,ACTIVE": usually within a second;
    // drivers allow 60 s (TinyGSM) to 120 s (Zephyr).
    milliseconds app_network_wait{60000};
    // From a read's OK to its "+SHREAD: <n>" line and data, beyond what n bytes take at the
    // line rate: the data follows the OK at once, often in a later read of the line.
    milliseconds read_data_wait{10000};
    milliseconds sized_read_retry_pause{1000};

    // Every duration multiplied by factor.
    ProcedureTimings scaled(double factor) const
    {
        ProcedureTimings t = *this;
        for (milliseconds* d :
             {&t.csq_before_drain, &t.csq_no_answer_pause, &t.csq_no_signal_pause, &t.signal_poll_limit,
              &t.registration_poll_pause, &t.registration_poll_limit, &t.shreq_timeout, &t.shread_timeout,
              &t.cgact_after_activate, &t.cgact_after_query, &t.cgact_retry_pause, &t.app_network_wait,
              &t.read_data_wait, &t.sized_read_retry_pause}) {
            *d = link::scale_duration(*d, factor);
        }
        return t;
    }
};

}  // namespace procedures
}  // namespace talvero
