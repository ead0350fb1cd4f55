/*
 * Plays both sides of a serial exchange: one loop decodes what the port delivers, the other sends
 * a command and searches that text for an outcome. They meet in the response_buffer of LinkState,
 * which the reader fills and the sender drains. The sender therefore needs the reader running on
 * another thread, or its attempts pass in silence.
 */
#include "bench/before.h"

#include "link/reader.h"
#include "text/utf8.h"

#include <chrono>
#include <string>
#include <thread>

namespace talvero::bench {

using text::LogKind;

void reader_loop_before(link::LinkState& state, const std::shared_ptr<serial::SerialPort>& port)
{
    // Kept across reads, so a character split between two of them can still be joined.
    text::Utf8Decoder decoder;
    auto hand_on = [&state](std::string text) {
        if (text.empty()) return;
        state.rx_queue.push({LogKind::Rx, text});
        state.response_buffer.push(std::move(text));
    };
    while (!state.read_thread_stop.load() && port && port->is_open()) {
        serial::ReadResult r = port->read(READ_CHUNK, {READ_TIMEOUT, READ_IDLE_GAP});
        if (r.status == serial::ReadStatus::failed) {
            // Flushed before the error record, so text already received is queued ahead of it.
            hand_on(decoder.finish());
            // A port found closed here was closed during the read, which ends the loop without an
            // error record.
            if (port->is_open()) state.rx_queue.push({LogKind::Error, "Read error: " + r.error});
            break;
        }
        if (!r.bytes.empty()) hand_on(decoder.decode(r.bytes));
    }
    hand_on(decoder.finish());
    state.rx_queue.push({LogKind::Info, "Reader thread stopped"});
}

bool send_at_wait_retry_before(link::AtExchange& at, link::LinkState& state, text::LogSink& log,
                               std::string_view cmd)
{
    using Clock = std::chrono::steady_clock;
    const link::LinkTimings& t = at.timings();
    std::string quoted(1, '\'');
    quoted.append(cmd).push_back('\'');
    // The caller's text opens the parenthesis and this closes it: 'AT' → OK (attempt 1).
    auto line = [&quoted](const char* what, int attempt) {
        std::string text = quoted;
        text.append(what).append(std::to_string(attempt)).push_back(')');
        return text;
    };
    for (int attempt = 1; attempt <= MAX_RETRIES; ++attempt) {
        if (!at.send_at(cmd)) return false;
        const auto start = Clock::now();
        std::string reply;
        while (Clock::now() - start < t.attempt_timeout) {
            auto chunk = state.response_buffer.take(t.chunk_wait);
            if (!chunk) continue;
            // Pieces accumulate because a result can be split: "O" then "K" matches only once
            // joined.
            reply += *chunk;
            if (reply.find("OK") != std::string::npos) {
                log.log(LogKind::Info, line(" \u2192 OK (attempt ", attempt));
                return true;
            }
            // An ERROR ends the call at once; only silence leads to another attempt.
            if (reply.find("ERROR") != std::string::npos) {
                log.log(LogKind::Warn, line(" \u2192 ERROR (attempt ", attempt));
                return false;
            }
        }
        std::string silent = "No response for ";
        silent.append(quoted).append(" (try ").append(std::to_string(attempt)).append("/");
        silent.append(std::to_string(MAX_RETRIES)).push_back(')');
        log.log(LogKind::Warn, silent);
        std::this_thread::sleep_for(t.retry_pause);
    }
    return false;  // the recovery that followed is of no interest here
}

}  // namespace talvero::bench
