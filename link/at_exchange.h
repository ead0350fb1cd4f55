#pragma once
// Sending command lines and deciding their outcome from the shared stream of received
// text. Everything here blocks its thread for up to minutes and runs on worker threads,
// never on the UI thread.
//
// Several workers may run these at once. There is no lock around a command and its
// answer: every wait and every drain takes chunks from the one response_buffer in
// arrival order, so concurrent waits split the module's answers between them.

#include "text/log_record.h"
#include "link/link_state.h"
#include "link/settings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace talvero::link {

// The bytes put on the wire for a command: trimmed of Unicode white space at both
// ends, then CR LF.
std::string frame_command(std::string_view cmd);

// What a waited command came to.
enum class Outcome {
    awaited,    // the awaited text came ("OK" unless another was asked for)
    error,      // ERROR came first, no retry
    no_answer,  // neither within any attempt (the link was probed), or the window closed
    not_sent,   // not connected, or the write failed
};

struct CommandOutcome {
    Outcome outcome = Outcome::not_sent;
    // The reply text of the attempt that decided, or of the last silent one (empty when
    // nothing was sent).
    std::string reply;

    // Success as the callers read it: the awaited text came.
    explicit operator bool() const { return outcome == Outcome::awaited; }
};

class AtExchange {
public:
    AtExchange(LinkState& state, text::LogSink& log, LinkTimings timings = {})
        : state_(state), log_(log), timings_(timings)
    {
    }

    // Writes one command line; true when it was written. Logs TX with cmd as passed in.
    bool send_at(std::string_view cmd);

    // Sends cmd and waits for wait_for or "ERROR", sending again when neither comes
    // within timeout, and probing the link after max_retries silent attempts.
    CommandOutcome send_at_wait_retry(std::string_view cmd, std::string_view wait_for = "OK",
                                      std::optional<milliseconds> timeout = std::nullopt,
                                      int max_retries = MAX_RETRIES);

    // Probes a silent link with plain "AT"; true when the module answered "OK".
    bool restart_at_link();

    // Every chunk now waiting on response_buffer, taken and joined in order.
    std::string drain_responses();

    // The one wait every other is made of. Sends nothing: hands each chunk taken to done
    // until it returns true (then true), or deadline has passed, or the window has closed
    // (then false). Each take waits up to chunk_wait, so the deadline is tested at least
    // that often. What it takes is gone for every other wait.
    bool take_until(std::chrono::steady_clock::time_point deadline,
                    const std::function<bool(std::string_view chunk)>& done);

    const LinkTimings& timings() const { return timings_; }

    // The rate of the line last connected, in bits per second (0 before the first Connect).
    std::uint32_t line_rate() const { return state_.line_rate.load(); }

    // The window has closed: procedures end instead of going on.
    bool shutting_down() const { return state_.shutting_down.load(); }

private:
    LinkState& state_;
    text::LogSink& log_;
    LinkTimings timings_;
};

}  // namespace talvero::link
