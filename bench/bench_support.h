#pragma once

#include "tests/support/log_sink.h"
#include "tests/support/process.h"
// What the benchmarks share: clocks and percentiles, an event loop that runs until a
// condition holds (the UI thread then sleeps in the loop as it does in the program, instead
// of polling), prompt answering, and the result rows bench/run.sh turns into its table.

#include "link/link_state.h"
#include "tools/modem/modem_sim.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QWidget;

namespace talvero::app {
class TalveroApp;
}

namespace talvero::bench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms(Clock::duration d);

// Nearest-rank percentile (p in 0..100) of values; 0 when there are none.
double percentile(std::vector<double> values, double p);

// Runs the event loop until pred holds (tested every poll and after each posted event
// that quit() wakes) or timeout passes; returns whether it held.
bool run_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
               std::chrono::milliseconds poll = 10ms);

// Runs the event loop for this long, as the program's own loop runs: unlike QTest::qWait,
// which sleeps up to 10 ms between passes, it leaves no gap a stall measurement would count.
void run_for(std::chrono::milliseconds duration);

// Lines as a session puts them in the log, so that a view holds text of the usual length.
const std::vector<std::string>& session_lines();

// Answers the next QInputDialogs in turn with these texts.
void answer_prompts(std::vector<std::string> answers);

// Points the window at device at 115200 and clicks Connect; false when it did not connect.
bool connect_window(talvero::app::TalveroApp& app, const std::string& device);

// The simulated module with every delay set to d, for the HTTP sequence's reactions: its
// result line with the request's OK, the read's data with the read's, a 4000-byte body and
// the app network up, so the wire is the sequence's 19 lines.
talvero::sim::Scenario module_with_delay(std::chrono::milliseconds d);

// Calls fn on the UI thread for every line the view gets (its last block's text).
void on_each_line(const talvero::app::TalveroApp& app, std::function<void(const std::string&)> fn);

// The simulated module on a pseudo-terminal, the real port and reader feeding a LinkState,
// and the log's queue taken and dropped as the window's drain would take it. ok() is false
// (with the reason printed) when the port would not open.
class ReaderRig {
public:
    explicit ReaderRig(sim::Scenario scenario = {});
    ~ReaderRig();  // stops the reader and the module
    ReaderRig(const ReaderRig&) = delete;
    ReaderRig& operator=(const ReaderRig&) = delete;

    bool ok() const { return port != nullptr; }

    sim::ModemSim sim;
    link::LinkState state;
    std::shared_ptr<serial::SerialPort> port;

private:
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::thread log_side_;
};

// One line of the summary table: metric, measured figure, target, PASS / FAIL / "-".
void row(const std::string& metric, const std::string& measured, const std::string& target,
         const std::string& verdict);
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* verdict(bool pass);

using test::peak_rss_kb;

int bench_reaction(int argc, char** argv);
int bench_round_trip(int argc, char** argv);
int bench_drain(int argc, char** argv);
int bench_throughput(int argc, char** argv);
int bench_received(int argc, char** argv);
int bench_view(int argc, char** argv);
int bench_append(int argc, char** argv);
int bench_reaction_log(int argc, char** argv);
int bench_chatty(int argc, char** argv);
int bench_feed(int argc, char** argv);
int bench_port_list(int argc, char** argv);

// "--name value" from the command line, or fallback.
double option(int argc, char** argv, const char* name, double fallback);

}  // namespace talvero::bench
