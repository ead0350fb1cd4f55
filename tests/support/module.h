#pragma once
// The simulated module started for a test (link talvero_modem_sim).

#include "tools/modem/modem_sim.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace talvero::test {

// Starts the module, or skips the test (run it in TALVERO_SET_UP) where no pseudo-terminal
// can be had.
inline void start_or_skip(sim::ModemSim& sim, const std::string& link_path = {})
{
    try {
        sim.start(link_path);
    } catch (const std::system_error& e) {
        GTEST_SKIP() << "no pseudo-terminal available here (" << e.what() << ")";
    }
}

}  // namespace talvero::test
