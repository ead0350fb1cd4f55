#include "link/at_exchange.h"

#include "link/reply_match.h"
#include "text/utf8.h"

#include <algorithm>
#include <initializer_list>
#include <thread>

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

bool AtExchange::send_at(std::string_view cmd)
{
    if (state_.shutting_down.load()) return false;
    const auto port = state_.serial.get();
    if (!port || !port->is_open()) return false;

    const std::string line = frame_command(cmd);
    // Text that cannot be encoded (an unpaired surrogate typed or pasted into the entry
    // arrives here as ill-formed UTF-8) must not reach the module half-garbled.
    if (const std::size_t bad = text::find_ill_formed(line); bad != std::string::npos) {
        log_.log(LogKind::Error, join({"Failed to send: the command cannot be encoded as UTF-8 (byte ",
                                       std::to_string(bad), ")"}));
        return false;
    }
    const serial::WriteResult w = port->write(line);
    if (w.status != serial::WriteStatus::written) {
        log_.log(LogKind::Error, join({"Failed to send: ", w.error}));
        return false;
    }
    log_.log(LogKind::Tx, cmd);
    return true;
}

CommandOutcome AtExchange::send_at_wait_retry(std::string_view cmd, std::string_view wait_for,
                                              std::optional<milliseconds> timeout, int max_retries)
{
    const milliseconds limit = timeout.value_or(timings_.attempt_timeout_for(cmd));
    const std::string quoted = join({"'", cmd, "'"});
    CommandOutcome result;
    if (max_retries < 1) return result;  // not sent
    for (int attempt = 1; attempt <= max_retries; ++attempt) {
        if (!send_at(cmd)) {
            result.outcome = Outcome::not_sent;
            return result;
        }
        std::string reply;
        ReplyMatch match = ReplyMatch::pending;
        take_until(Clock::now() + limit, [&](std::string_view chunk) {
            const std::size_t judged = reply.size();  // pending so far, or the wait had ended
            reply += chunk;
            match = match_reply(reply, wait_for, judged);
            return match != ReplyMatch::pending;
        });
        result.reply = std::move(reply);
        // The window closed during the wait: nobody is left to read about this attempt, nor
        // to need the link probed.
        if (match == ReplyMatch::pending && state_.shutting_down.load()) {
            result.outcome = Outcome::no_answer;
            return result;
        }
        if (match == ReplyMatch::awaited) {
            log_.log(LogKind::Info,
                     join({quoted, " \u2192 ", wait_for, " (attempt ", std::to_string(attempt), ")"}));
            result.outcome = Outcome::awaited;
            return result;
        }
        if (match == ReplyMatch::error) {
            log_.log(LogKind::Warn, join({quoted, " \u2192 ERROR (attempt ", std::to_string(attempt), ")"}));
            result.outcome = Outcome::error;
            return result;
        }
        log_.log(LogKind::Warn, join({"No response for ", quoted, " (try ", std::to_string(attempt), "/",
                                      std::to_string(max_retries), ")"}));
        std::this_thread::sleep_for(timings_.retry_pause);
    }
    log_.log(LogKind::Error, "No response after max retries. Restarting link...");
    restart_at_link();
    result.outcome = Outcome::no_answer;
    return result;
}

bool AtExchange::restart_at_link()
{
    log_.log(LogKind::Info, "Restarting AT communication...");
    for (int n = 1; n <= timings_.recovery_tries && !state_.shutting_down.load(); ++n) {
        send_at("AT");  // with the port closed the try still waits its time
        std::string reply;
        // Only OK ends a try early: ERROR is not looked for.
        const bool restored = take_until(Clock::now() + timings_.recovery_wait, [&](std::string_view chunk) {
            const std::size_t judged = reply.size();
            reply += chunk;
            return contains_new(reply, judged, "OK");
        });
        if (restored) {
            log_.log(LogKind::Info, join({"AT link restored after ", std::to_string(n), " tries."}));
            return true;
        }
        std::this_thread::sleep_for(timings_.retry_pause);
    }
    if (state_.shutting_down.load()) return false;  // the window closed: nothing failed
    log_.log(LogKind::Error, "Failed to restore AT link. Check connection.");
    return false;
}

std::string AtExchange::drain_responses()
{
    std::string text;
    while (!state_.response_buffer.empty()) {
        auto chunk = state_.response_buffer.try_take();
        if (!chunk) break;
        text += *chunk;
    }
    return text;
}

bool AtExchange::take_until(Clock::time_point deadline,
                            const std::function<bool(std::string_view chunk)>& done)
{
    while (!state_.shutting_down.load() && Clock::now() < deadline) {
        auto chunk = state_.response_buffer.take(timings_.chunk_wait);
        if (!chunk) continue;
        if (done(*chunk)) return true;
    }
    return false;
}

}  // namespace talvero::link
