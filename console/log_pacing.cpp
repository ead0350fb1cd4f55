/*
 * Paces showings with a bucket of credits that refills continuously and is capped at the burst.
 */
#include "console/log_pacing.h"

#include <algorithm>
#include <cmath>

namespace talvero::console {

double ShowPacer::left(Clock::time_point now) const
{
    if (left_ < 0) return burst_;
    const double refilled = std::chrono::duration<double>(now - last_) / period_;
    return std::min<double>(burst_, left_ + refilled);
}

ShowPacer::ms ShowPacer::delay(Clock::time_point now) const
{
    const double have = left(now);
    if (have >= 1) return soonest_;
    // The cast drops fractions, so 1 ms is added: with 0.25 left and a 250 ms period, 187.5
    // becomes 188.
    const auto wait = std::chrono::duration_cast<ms>(period_ * (1 - have)) + ms(1);
    return std::max(soonest_, wait);
}

void ShowPacer::shown(Clock::time_point now)
{
    left_ = std::max(0.0, left(now) - 1);
    last_ = now;
}

}  // namespace talvero::console
