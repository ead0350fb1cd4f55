// The program's timings and counts against the figures it is built to, each row naming the
// figure and where the program keeps it. A test that derives its expectation from the
// default it tests cannot see that default change; these rows can.

#include "app/settings.h"
#include "procedures/https_setup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace talvero;
using namespace std::chrono_literals;

namespace {

// Checks the program's default timings, retry counts and size limits against figures written out
// as literals. Each duration is a row pairing its literal with a function that reads the value
// from whatever Timings it is handed, so one table serves two tests: one reads the defaults, the
// other a set scaled to a quarter. Values that scaling must leave alone have a table of their own
// in the last test. A duration is covered by either of the first two tests just when it has a row.
struct DurationRow {
    const char* what;
    // The full-length, unscaled value; whole seconds such as 75s convert to 75000 ms without loss.
    milliseconds figure;
    // Takes the Timings as an argument instead of holding a value, so a row can also go through
    // attempt_timeout_for(), whose result depends on the command.
    std::function<milliseconds(const Timings&)> value;
};

// What tests shorten with Timings::scaled(): the program runs with Timings{}.
const DurationRow kScaled[] = {
    // The command exchange.
    {"wait per attempt", 5s, [](const Timings& t) { return t.attempt_timeout; }},
    {"pause after an attempt without answer and after a recovery try without OK", 500ms,
     [](const Timings& t) { return t.retry_pause; }},
    {"wait per recovery try", 3s, [](const Timings& t) { return t.recovery_wait; }},
    {"wait per attempt of AT+CGATT=1 (the manual's maximum)", 75s,
     [](const Timings& t) { return t.attempt_timeout_for("AT+CGATT=1"); }},
    {"wait per attempt of AT+SHCONN", 30s,
     [](const Timings& t) { return t.attempt_timeout_for("AT+SHCONN"); }},
    // The network bring-up's signal poll.
    {"pause between AT+CSQ and the drain", 1s, [](const Timings& t) { return t.csq_before_drain; }},
    {"pause after a drain without +CSQ:", 1s, [](const Timings& t) { return t.csq_no_answer_pause; }},
    {"pause after a signal value of 99", 2s, [](const Timings& t) { return t.csq_no_signal_pause; }},
    {"pause between two polls of the registration", 2s,
     [](const Timings& t) { return t.registration_poll_pause; }},
    {"registration poll without a registration before it gives up", 120s,
     [](const Timings& t) { return t.registration_poll_limit; }},
    // The HTTP request sequence.
    {"wait per attempt of AT+SHREQ", 20s, [](const Timings& t) { return t.shreq_timeout; }},
    {"wait per attempt of AT+SHREAD", 15s, [](const Timings& t) { return t.shread_timeout; }},
    {"pause after AT+CGACT=1,1", 2s, [](const Timings& t) { return t.cgact_after_activate; }},
    {"pause after AT+CGACT?", 1s, [](const Timings& t) { return t.cgact_after_query; }},
    {"pause after an activation attempt without +CGACT: 1,1", 2s,
     [](const Timings& t) { return t.cgact_retry_pause; }},
    {"wait for +APP PDP: 0,ACTIVE after AT+CNACT=0,1", 60s,
     [](const Timings& t) { return t.app_network_wait; }},
    {"wait for a read's data after its OK, beyond the line time", 10s,
     [](const Timings& t) { return t.read_data_wait; }},
    {"pause before a refused sized read is tried again", 1s,
     [](const Timings& t) { return t.sized_read_retry_pause; }},
};

TEST(Timings, EveryPauseAndWaitIsTheWrittenFigure)
{
    // Compares plain millisecond counts, so a failure prints two numbers beside the row's name;
    // EXPECT lets the remaining rows run after a mismatch.
    for (const DurationRow& row : kScaled) {
        EXPECT_EQ(row.value(Timings{}).count(), row.figure.count()) << row.what;
    }
}

// The expectation comes from the written figure, not from the default: 500 ms must become 125 and
// 75 s must become 18750. The integer division is exact because each figure in the table is a
// multiple of 4; a new figure that is not would be rounded down here.
TEST(Timings, ScalingShortensEveryOneOfThemAlike)
{
    // A duration that scaled() leaves out would run at full length in every shortened test.
    const Timings quarter = Timings{}.scaled(0.25);
    for (const DurationRow& row : kScaled) {
        EXPECT_EQ(row.value(quarter).count(), row.figure.count() / 4) << row.what;
    }
}

// Scaling shortens waits but must not change how often something is tried, so recovery_tries is
// read from both the default and the scaled Timings and must be 10 in each.
TEST(Timings, FixedValuesAndCountsAreTheWrittenFigures)
{
    struct Row {
        const char* what;
        // Rows are filled by position, figure before value. Both have the same type, so swapping
        // them would compile and merely mislabel the failure output.
        long long figure;
        long long value;
    };
    const Timings scaled = Timings{}.scaled(0.25);
    // count() drops the unit, so the ms in a row's name is what tells which unit its figure is in.
    const Row rows[] = {
        {"longest read window, ms", 500, READ_TIMEOUT.count()},
        {"longest read, bytes", 1024, static_cast<long long>(READ_CHUNK)},
        {"the close handler's pause before the close, ms", 50, CLOSE_PAUSE.count()},
        {"attempts of a waited command", 20, MAX_RETRIES},
        {"recovery tries", 10, Timings{}.recovery_tries},
        {"recovery tries, shortened timings", 10, scaled.recovery_tries},
        {"PDP activation attempts", 5, CGACT_RETRIES},
        {"tries of a read sized to the request's result", 3, SIZED_READ_TRIES},
        {"the signal threshold (not consulted)", 10, CSQ_SIGNAL_THRESHOLD},
        {"a CA file write's input time (AT+CFSWFILE's most, not scaled: the module's), ms", 10000,
         procedures::kWriteInputTime.count()},
        {"bytes of one CA file write (AT+CFSWFILE's most)", 10240,
         static_cast<long long>(procedures::kMostWriteBytes)},
        {"largest CA file (the module's file system)", 6391808,
         static_cast<long long>(procedures::kMostCaFileBytes)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.value, row.figure) << row.what;
    }
}

}  // namespace
