#pragma once
// Runs a set-up step that may skip the test (GTEST_SKIP) or fail it (ASSERT_*): either ends
// the test there, rather than let it go on with no module, window or port. A step is a call
// of a function that skips or fails (require(pty), start_or_skip(sim), a fixture's start).
// In a test body or a fixture's SetUp.

#include <gtest/gtest.h>

#define TALVERO_SET_UP(step)                                                                                 \
    do {                                                                                                     \
        step;                                                                                                \
        if (IsSkipped() || HasFatalFailure()) return;                                                        \
    } while (0)
