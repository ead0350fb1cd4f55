#include "link/at_exchange.h"

#include "link/utf8.h"

#include <algorithm>
#include <initializer_list>
#include <thread>

namespace talvero::link {

using console::LogKind;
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

// Whether token is in text, given that it was not in the text's first `before` bytes (all
// of it before the last chunk was appended). A match that is new must end in the new part,
// so only that and the token's length less one before it are searched: with a backlog of
// megabytes, searching the whole reply after every chunk made a wait quadratic.
bool completed_by_last_chunk(std::string_view text, std::size_t before, std::string_view token)
{
    const std::size_t overlap = token.empty() ? 0 : token.size() - 1;
    return text.find(token, before - std::min(before, overlap)) != std::string_view::npos;
}

}  // namespace

std::string frame_command(std::string_view cmd)
{
    std::string line(trim_unicode_space(cmd));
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
    if (const std::size_t bad = find_ill_formed(line); bad != std::string::npos) {
        log_.log(LogKind::Error, join({"Failed to send: the command cannot be encoded as UTF-8 (byte ",
                                       std::to_string(bad), ")"}));
        return false;
    }
    const WriteResult w = port->write(line);
    if (!w.ok) {
        log_.log(LogKind::Error, join({"Failed to send: ", w.error}));
        return false;
    }
    log_.log(LogKind::Tx, cmd);
    return true;
}

bool AtExchange::send_at_wait_retry(std::string_view cmd, std::string_view wait_for,
                                    std::optional<milliseconds> timeout, int max_retries,
                                    std::string* reply_out)
{
    const milliseconds limit = timeout.value_or(timings_.attempt_timeout);
    const std::string quoted = join({"'", cmd, "'"});
    int attempt = 1;
    while (attempt <= max_retries) {
        if (!send_at(cmd)) return false;
        const auto start = Clock::now();
        std::string reply;
        bool answered = false;
        bool holds_wait_for = false;
        while (Clock::now() - start < limit) {
            auto chunk = state_.response_buffer.take(timings_.chunk_wait);
            if (!chunk) continue;
            // Neither token was in the reply so far, or the wait would have ended.
            const std::size_t before = reply.size();
            reply += *chunk;
            if (completed_by_last_chunk(reply, before, wait_for)) {
                log_.log(LogKind::Info, join({quoted, " \u2192 ", wait_for, " (attempt ",
                                              std::to_string(attempt), ")"}));
                answered = true;
                holds_wait_for = true;
                break;
            }
            if (completed_by_last_chunk(reply, before, "ERROR")) {
                log_.log(LogKind::Warn, join({quoted, " \u2192 ERROR (attempt ",
                                              std::to_string(attempt), ")"}));
                answered = true;
                break;
            }
        }
        if (reply_out) *reply_out = reply;
        if (answered) return holds_wait_for;

        log_.log(LogKind::Warn, join({"No response for ", quoted, " (try ", std::to_string(attempt),
                                      "/", std::to_string(max_retries), ")"}));
        ++attempt;
        std::this_thread::sleep_for(timings_.retry_pause);
        if (attempt > max_retries) {
            log_.log(LogKind::Error, "No response after max retries. Restarting link...");
            restart_at_link();
            return false;
        }
    }
    return false;
}

bool AtExchange::restart_at_link()
{
    log_.log(LogKind::Info, "Restarting AT communication...");
    for (int n = 1; n <= timings_.recovery_tries; ++n) {
        send_at("AT");  // with the port closed the try still waits its time
        const auto start = Clock::now();
        std::string reply;
        while (Clock::now() - start < timings_.recovery_wait) {
            auto chunk = state_.response_buffer.take(timings_.chunk_wait);
            if (!chunk) continue;
            const std::size_t before = reply.size();
            reply += *chunk;
            if (completed_by_last_chunk(reply, before, "OK")) {
                log_.log(LogKind::Info, join({"AT link restored after ", std::to_string(n), " tries."}));
                return true;
            }
        }
        std::this_thread::sleep_for(timings_.retry_pause);
    }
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

bool AtExchange::wait_for_text(std::string_view token, Clock::time_point deadline,
                               std::string_view seen)
{
    if (seen.find(token) != std::string_view::npos) return true;
    // Only the last token-length-minus-one characters can complete the token with what
    // comes next, so that much is kept between takes.
    const std::size_t keep = token.empty() ? 0 : token.size() - 1;
    std::string tail(seen.substr(seen.size() > keep ? seen.size() - keep : 0));
    return take_until(deadline, [&](std::string_view chunk) {
        tail += chunk;
        if (tail.find(token) != std::string::npos) return true;
        if (tail.size() > keep) tail.erase(0, tail.size() - keep);
        return false;
    });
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
