#pragma once
// Sending command lines and deciding their outcome from the shared stream of received
// text. Everything here blocks its thread for up to minutes and runs on worker threads,
// never on the UI thread.
//
// Several workers may run these at once. There is no lock around a command and its
// answer: every wait and every drain takes chunks from the one response_buffer in
// arrival order, so concurrent waits split the module's answers between them.

#include "console/log_format.h"
#include "link/link_state.h"
#include "link/settings.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace talvero::link {

// The bytes put on the wire for a command: trimmed of Unicode white space at both
// ends, then CR LF.
std::string frame_command(std::string_view cmd);

class AtExchange {
public:
    AtExchange(LinkState& state, console::LogSink& log, Timings timings = {})
        : state_(state), log_(log), timings_(timings)
    {
    }

    // Writes one command line; true when it was written. Logs TX with cmd as passed in.
    bool send_at(std::string_view cmd);

    // Sends cmd and waits for wait_for or "ERROR", sending again when neither comes
    // within timeout, and probing the link after max_retries silent attempts. True only
    // when the reply text holds wait_for. With reply, also gives the reply text of the
    // last attempt: the text that decided the outcome (untouched when nothing was sent).
    bool send_at_wait_retry(std::string_view cmd, std::string_view wait_for = "OK",
                            std::optional<milliseconds> timeout = std::nullopt,
                            int max_retries = MAX_RETRIES, std::string* reply = nullptr);

    // Probes a silent link with plain "AT"; true when the module answered "OK".
    bool restart_at_link();

    // Every chunk now waiting on response_buffer, taken and joined in order.
    std::string drain_responses();

    // Sends nothing: takes chunks, each take waiting up to chunk_wait, until token shows in
    // seen followed by the text taken, or deadline has passed, or the window has closed.
    // True when the token showed. What it takes is gone for every other wait.
    bool wait_for_text(std::string_view token, std::chrono::steady_clock::time_point deadline,
                       std::string_view seen = {});

    // Sends nothing: hands each chunk taken to done until it returns true (then true), or
    // deadline has passed, or the window has closed (then false). Each take waits up to
    // chunk_wait. What it takes is gone for every other wait.
    bool take_until(std::chrono::steady_clock::time_point deadline,
                    const std::function<bool(std::string_view chunk)>& done);

    const Timings& timings() const { return timings_; }

    // The window has closed: procedures end instead of going on.
    bool shutting_down() const { return state_.shutting_down.load(); }

private:
    LinkState& state_;
    console::LogSink& log_;
    Timings timings_;
};

}  // namespace talvero::link
