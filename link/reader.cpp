#include "link/reader.h"

#include "text/utf8.h"

#include <algorithm>
#include <chrono>

namespace talvero::link {

using text::LogKind;
using Clock = std::chrono::steady_clock;

namespace {

// What the log may hold for the window before the reader waits for it to catch up, and the
// longest it waits at a time (at 921600 bd, 50 ms bring 4.6 KB: far less than a serial
// driver's buffer).
constexpr std::size_t kLogBacklogLines = 4000;
constexpr std::chrono::milliseconds kLogBacklogWait{50};

}  // namespace

void reader_loop(LinkState& state, const std::shared_ptr<serial::SerialPort>& port,
                 std::chrono::milliseconds read_timeout, std::chrono::milliseconds line_quiet)
{
    text::Utf8Decoder decoder;  // one per connection, so a character split across reads arrives whole
    auto quiet_from = Clock::time_point::max();  // when an open line has been quiet long enough

    // The log first, then the waits: a line a wait's outcome is about stands before it.
    auto hand_on = [&](const std::string& text) {
        if (text.empty()) return;
        const auto tell_window = state.log.received_then(text);
        state.listeners.hear(text);
        // The window last: its wake-up costs the waits nothing.
        tell_window();
        quiet_from = state.log.line_open() ? Clock::now() + line_quiet : Clock::time_point::max();
    };
    bool failed = false;
    while (!state.read_thread_stop.load() && port && port->is_open()) {
        state.log.wait_for_room(kLogBacklogLines, kLogBacklogWait);
        const auto now = Clock::now();
        if (now >= quiet_from) {
            state.log.close_line();
            quiet_from = Clock::time_point::max();
        }
        const auto until = std::min(now + read_timeout, quiet_from);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        // Whatever one read of the device gives, as soon as it gives anything.
        serial::ReadResult r = port->read(READ_CHUNK, {left, std::chrono::milliseconds(0)});
        if (!r.bytes.empty()) hand_on(decoder.decode(r.bytes));
        // Closed by Disconnect or the window closing, during this read or just before it:
        // the line did not fail, the operator ended the connection.
        if (r.status == serial::ReadStatus::closed) break;
        if (r.status == serial::ReadStatus::failed) {
            hand_on(decoder.finish());
            state.log.close_line();
            state.log.push(LogKind::Error, "Read error: " + r.error);
            failed = true;
            break;
        }
    }
    hand_on(decoder.finish());
    state.log.close_line();
    state.log.push(LogKind::Info, "Reader thread stopped");
    if (failed) {
        // Nothing more can come on this line: the waits on it end now.
        state.listeners.end_connection();
        if (state.on_read_failed) state.on_read_failed(port);
    }
}

}  // namespace talvero::link
