#include "link/at_exchange.h"

#include "link/reply_match.h"
#include "text/utf8.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace talvero::link {

using text::LogKind;
using Clock = std::chrono::steady_clock;

namespace {

// Joins the pieces of a log message. Built by appending: GCC 12 reports a false -Wrestrict
// inside std::string for chains of operator+ that begin with a literal, at -O3.
std::string join(std::initializer_list<std::string_view> parts)
{
    std::size_t size = 0;
    for (std::string_view p : parts) size += p.size();
    std::string out;
    out.reserve(size);
    for (std::string_view p : parts) out.append(p);
    return out;
}

}  // namespace

milliseconds LinkTimings::attempt_timeout_for(std::string_view cmd) const
{
    const std::string_view line = text::trim_unicode_space(cmd);
    auto is = [&](std::string_view name) {
        return line.size() == name.size() &&
               std::equal(line.begin(), line.end(), name.begin(), [](char a, char b) {
                   return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
               });
    };
    if (is("AT+CGATT=1")) return attach_attempt_timeout;
    if (is("AT+SHCONN")) return connect_attempt_timeout;
    return attempt_timeout;
}

std::string frame_command(std::string_view cmd)
{
    std::string line(text::trim_unicode_space(cmd));
    line.append("\r\n");
    return line;
}

std::optional<AtExchange::Turn> AtExchange::take_turn()
{
    return state_.turns.take([this] { return stopped(); });
}

std::optional<AtExchange::Turn> AtExchange::take_turn(Turns::Place place)
{
    return state_.turns.take(std::move(place), [this] { return stopped(); });
}

bool AtExchange::stopped() const
{
    return state_.shutting_down.load() || (run_ && state_.run_over(*run_));
}

bool AtExchange::idle(milliseconds d, bool stop_ends_it) const
{
    // A listener that hears nothing: its wait ends with the deadline, a stop or the
    // connection's end, whichever comes first.
    const auto cut_short = [&] { return stop_ends_it ? stopped() : state_.shutting_down.load(); };
    Listener idle(state_.listeners, [](std::string_view) { return false; });
    idle.wait_until(Clock::now() + d, cut_short);
    return !idle.ended() && !cut_short();
}

bool AtExchange::pause(milliseconds d) const
{
    return idle(d, true);
}

bool AtExchange::settle(milliseconds d) const
{
    return idle(d, false);
}

bool AtExchange::wait_for(const std::function<bool()>& done, Clock::time_point deadline) const
{
    Listener idle(state_.listeners, [](std::string_view) { return false; });
    idle.wait_until(deadline, [&] { return done() || stopped(); });
    return done();
}

bool AtExchange::wait(Listener& listener, Clock::time_point deadline) const
{
    return listener.wait_until(deadline, [this] { return stopped(); });
}

AtExchange::ShownWait::ShownWait(LinkState& state, std::string what, milliseconds limit)
    : state_(state), id_(state.show_wait(WaitShown{std::move(what), Clock::now(), limit}))
{
}

AtExchange::ShownWait::~ShownWait()
{
    state_.end_wait(id_);
}

bool AtExchange::write_line(const std::string& line, std::optional<std::string_view> logged_as)
{
    if (state_.shutting_down.load()) return false;
    const auto port = state_.serial.get();
    if (!port || !port->is_open()) return false;
    const serial::WriteResult w = port->write(line);
    if (w.status != serial::WriteStatus::written) {
        log_.log(LogKind::Error, join({"Failed to send: ", w.error}));
        return false;
    }
    if (logged_as) log_.log(LogKind::Tx, *logged_as);
    return true;
}

bool AtExchange::send_at(std::string_view cmd)
{
    const std::string line = frame_command(cmd);
    // Text that cannot be encoded (an unpaired surrogate typed or pasted into the entry
    // arrives here as ill-formed UTF-8) must not reach the module half-garbled.
    if (const std::size_t bad = text::find_ill_formed(line); bad != std::string::npos) {
        log_.log(LogKind::Error, join({"Failed to send: the command cannot be encoded as UTF-8 (byte ",
                                       std::to_string(bad), ")"}));
        return false;
    }
    // Written in the caller's turn, or in one of its own for just this line. The window
    // closing ends the wait for it; a stop does not: a command sent alone is its caller's
    // business (the recovery's probe, a poll inside its own turn).
    const auto turn = state_.turns.take([this] { return state_.shutting_down.load(); });
    if (!turn) return false;
    return write_line(line, cmd);
}

bool AtExchange::send_bytes(std::string_view bytes)
{
    const auto turn = state_.turns.take([this] { return state_.shutting_down.load(); });
    if (!turn) return false;
    return write_line(std::string(bytes), std::nullopt);
}

CommandOutcome AtExchange::send_at_wait_retry(std::string_view cmd, std::string_view wait_for,
                                              std::optional<milliseconds> timeout, int max_retries)
{
    const milliseconds limit = timeout.value_or(timings_.attempt_timeout_for(cmd));
    const std::string quoted = join({"'", cmd, "'"});
    CommandOutcome result;
    if (max_retries < 1) return result;  // not sent
    const auto turn = take_turn();
    if (!turn) {
        result.outcome = Outcome::stopped;
        return result;
    }
    for (int attempt = 1; attempt <= max_retries; ++attempt) {
        if (stopped()) {
            result.outcome = Outcome::stopped;
            return result;
        }
        std::string reply;
        ReplyMatch match = ReplyMatch::pending;
        // Listening before the line goes out: the answer may come back before write() has
        // returned. The reply is what is heard from here on, never text from before.
        Listener listener(state_.listeners, [&](std::string_view piece) {
            const std::size_t judged = reply.size();  // pending so far
            reply += piece;
            match = match_reply(reply, wait_for, judged);
            return match != ReplyMatch::pending;
        });
        if (!send_at(cmd)) {
            result.outcome = Outcome::not_sent;
            return result;
        }
        {
            const ShownWait shown(state_, std::string(cmd), limit);
            // The attempt on the wire is waited for even after a stop: its answer must not
            // be left for the next command. Only the connection's end or the window closing
            // cut it short.
            listener.wait_until(Clock::now() + limit, [this] { return state_.shutting_down.load(); });
        }
        const bool ended = listener.ended();
        // Decided once: an answer that comes after this is too late for this attempt.
        const ReplyMatch decided = listener.locked([&] {
            result.reply = std::move(reply);
            reply.clear();
            return std::exchange(match, ReplyMatch::pending);
        });
        if (decided == ReplyMatch::awaited) {
            log_.log(LogKind::Info,
                     join({quoted, " \u2192 ", wait_for, " (attempt ", std::to_string(attempt), ")"}));
            result.outcome = Outcome::awaited;
            return result;
        }
        if (decided == ReplyMatch::error) {
            log_.log(LogKind::Warn, join({quoted, " \u2192 ERROR (attempt ", std::to_string(attempt), ")"}));
            result.outcome = Outcome::error;
            return result;
        }
        // The connection ended or the window closed during the wait: nobody is left to read
        // about this attempt, nor to need the link probed.
        if (ended || state_.shutting_down.load()) {
            result.outcome = Outcome::stopped;
            return result;
        }
        log_.log(LogKind::Warn, join({"No response for ", quoted, " (try ", std::to_string(attempt), "/",
                                      std::to_string(max_retries), ")"}));
        if (!pause(timings_.retry_pause)) {
            result.outcome = Outcome::stopped;
            return result;
        }
    }
    log_.log(LogKind::Error, "No response after max retries. Restarting link...");
    const bool restored = restart_at_link();
    result.outcome = stopped() ? Outcome::stopped : restored ? Outcome::no_answer : Outcome::link_lost;
    return result;
}

bool AtExchange::restart_at_link()
{
    const auto turn = take_turn();
    if (!turn) return false;
    log_.log(LogKind::Info, "Restarting AT communication...");
    for (int n = 1; n <= timings_.recovery_tries && !stopped(); ++n) {
        std::string reply;
        // Only OK ends a try early: ERROR is not looked for.
        Listener listener(state_.listeners, [&](std::string_view piece) {
            const std::size_t judged = reply.size();
            reply += piece;
            return contains_new(reply, judged, "OK");
        });
        send_at("AT");  // with the port closed the try still waits its time
        listener.wait_until(Clock::now() + timings_.recovery_wait, [this] { return stopped(); });
        if (listener.heard()) {
            log_.log(LogKind::Info, join({"AT link restored after ", std::to_string(n), " tries."}));
            return true;
        }
        if (!pause(timings_.retry_pause) && stopped()) break;
    }
    if (stopped()) return false;  // stopped, or the window closed: nothing failed
    log_.log(LogKind::Error, "Failed to restore AT link. Check connection.");
    return false;
}

}  // namespace talvero::link
