#pragma once
// Sending command lines and deciding their outcome from what the module answers. Everything
// here blocks its thread for up to minutes and runs on worker threads, never on the UI
// thread.
//
// One waited command is on the wire at a time: a command goes out once it has the turn
// (link/turns.h), in the order asked, and keeps it until its outcome is decided. Its reply is
// what the module sends after its own send: a wait hears the text that arrives while it
// listens (link/listeners.h), and text nobody listens for is logged and let go. A wait that
// sends nothing (a result line, an unsolicited report) listens without the turn, so other
// commands may go meanwhile, and it hears the same text they do.

#include "link/link_state.h"
#include "link/settings.h"
#include "text/log_record.h"

#include <cstdint>
#include <functional>
#include <memory>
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
    no_answer,  // neither within any attempt; the link was probed and answered
    link_lost,  // neither within any attempt, and the link could not be restored
    not_sent,   // not connected, or the write failed
    stopped,    // the run was stopped, the connection ended or the window closed first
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
    using Listener = Listeners::Listener;
    using Turn = Turns::Hold;
    using Clock = std::chrono::steady_clock;

    // run, when given, is the procedure this exchange works for: its Stop ends what it does.
    AtExchange(LinkState& state, text::LogSink& log, LinkTimings timings = {},
               std::shared_ptr<RunControl> run = nullptr)
        : state_(state), log_(log), timings_(timings), run_(std::move(run))
    {
    }

    // The same link, log and timings, working for run.
    AtExchange for_run(std::shared_ptr<RunControl> run) const
    {
        return {state_, log_, timings_, std::move(run)};
    }

    // The turn on the line, for a group of commands and pauses that must not be split:
    // waits for it; nullopt when the run is stopped (or the window closes) first. The
    // commands of the group take it again at once.
    std::optional<Turn> take_turn();
    // The same in a place reserved where the command was asked (state.turns.reserve()).
    std::optional<Turn> take_turn(Turns::Place place);

    // Writes one command line; true when it was written. Logs TX with cmd as passed in.
    // Takes the turn for the write unless this thread holds it.
    bool send_at(std::string_view cmd);

    // Writes bytes as they are, not as a command line (a file's data after the module's
    // prompt); logs nothing unless the write fails. Takes the turn as send_at does.
    bool send_bytes(std::string_view bytes);

    // Sends cmd and waits for wait_for or "ERROR", sending again when neither comes
    // within timeout, and probing the link after max_retries silent attempts. Holds the
    // turn throughout. Once the run is stopped, nothing more is sent: the attempt on the
    // wire is still waited for.
    CommandOutcome send_at_wait_retry(std::string_view cmd, std::string_view wait_for = "OK",
                                      std::optional<milliseconds> timeout = std::nullopt,
                                      int max_retries = MAX_RETRIES);

    // Probes a silent link with plain "AT"; true when the module answered "OK".
    bool restart_at_link();

    // Listens, until the listener is destroyed, to what the module sends from now on.
    std::unique_ptr<Listener> listen(Listeners::Hear hear) const
    {
        return std::make_unique<Listener>(state_.listeners, std::move(hear));
    }

    // Waits until listener has heard (true), or deadline, the connection ending, a stop or
    // the window closing (false).
    bool wait(Listener& listener, Clock::time_point deadline) const;

    // Waits until done() (true), deadline, the connection ending, a stop or the window
    // closing (false). done is tested whenever LinkState::wake_waits() is called: whoever
    // makes it true calls that.
    bool wait_for(const std::function<bool()>& done,
                  Clock::time_point deadline = Clock::time_point::max()) const;

    // Everything the module sends from construction on, for a poll that reads it after a
    // pause.
    class Collector {
    public:
        explicit Collector(const AtExchange& at)
            : listener_(at.state_.listeners, [this](std::string_view piece) {
                  text_.append(piece);
                  return false;
              })
        {
        }
        // What has come since the last take.
        std::string take()
        {
            return listener_.locked([this] { return std::exchange(text_, std::string()); });
        }

    private:
        std::string text_;  // written by the reader under the hub's lock
        Listener listener_;
    };

    // Sleeps d; false, at once, when the run is stopped, its connection ends or the window
    // closes meanwhile (or already has).
    bool pause(milliseconds d) const;
    // The pause after a command of a group, which its answer may still be on the way in: a
    // stop does not cut it short, or the answer would be left for the next command. False
    // when the connection ends or the window closes meanwhile.
    bool settle(milliseconds d) const;

    // The run was asked to stop, or the window has closed: nothing more is to be sent.
    bool stopped() const;

    const LinkTimings& timings() const { return timings_; }

    // The rate of the line last connected, in bits per second (0 before the first Connect).
    std::uint32_t line_rate() const { return state_.line_rate.load(); }

    // The window has closed: procedures end instead of going on.
    bool shutting_down() const { return state_.shutting_down.load(); }

    // What the window shows while a wait is long: what is waited for, since now, and for
    // how long at most. Cleared when the returned object goes.
    class ShownWait {
    public:
        ShownWait(LinkState& state, std::string what, milliseconds limit);
        ~ShownWait();
        ShownWait(const ShownWait&) = delete;
        ShownWait& operator=(const ShownWait&) = delete;

    private:
        LinkState& state_;
        std::uint64_t id_;
    };
    ShownWait show_wait(std::string what, milliseconds limit) const
    {
        return {state_, std::move(what), limit};
    }

private:
    // Sleeps d; false when the connection ends, the window closes or (stop_ends_it) the
    // run is stopped meanwhile.
    bool idle(milliseconds d, bool stop_ends_it) const;
    // Writes line; logs it as TX with logged_as when given.
    bool write_line(const std::string& line, std::optional<std::string_view> logged_as);

    LinkState& state_;
    text::LogSink& log_;
    LinkTimings timings_;
    std::shared_ptr<RunControl> run_;
};

}  // namespace talvero::link
