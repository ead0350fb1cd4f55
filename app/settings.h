#pragma once
// Every timing of the program together: the link's and the procedures'. Tests shorten them
// all at once with Timings::scaled(); the program itself always runs with Timings{}.

#include "link/settings.h"
#include "procedures/timings.h"

namespace talvero {

// The close handler sets the reader's stop flag, pauses this long, then closes the port.
inline constexpr milliseconds CLOSE_PAUSE{50};

struct Timings : link::LinkTimings, procedures::ProcedureTimings {
    Timings scaled(double factor) const
    {
        Timings t;
        static_cast<link::LinkTimings&>(t) = link::LinkTimings::scaled(factor);
        static_cast<procedures::ProcedureTimings&>(t) = procedures::ProcedureTimings::scaled(factor);
        return t;
    }
};

}  // namespace talvero
