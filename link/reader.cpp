#include "link/reader.h"

#include "text/utf8.h"

#include <algorithm>
#include <chrono>

namespace talvero::link {

using text::LogKind;
using Clock = std::chrono::steady_clock;

void reader_loop(LinkState& state, const std::shared_ptr<serial::SerialPort>& port, serial::ReadWindow window)
{
    text::Utf8Decoder decoder;  // one per connection, so a character split across reads arrives whole

    // The log's record of the current read window: what arrived from its start until the line
    // was quiet for window.idle_gap, window.timeout passed or READ_CHUNK bytes came. The waits
    // get each piece as soon as it is read, so an answer does not wait out the quiet gap.
    std::string record;
    std::size_t record_bytes = 0;  // bytes read in this window, before decoding
    auto window_start = Clock::now();
    auto gap_end = Clock::time_point::max();  // the quiet gap after the last piece, once one came

    auto hand_on = [&](std::string text) {
        if (text.empty()) return;
        record += text;
        state.response_buffer.push(std::move(text));
    };
    auto end_window = [&] {
        if (!record.empty()) state.rx_queue.push({LogKind::Rx, std::move(record)});
        record.clear();
        record_bytes = 0;
        window_start = Clock::now();
        gap_end = Clock::time_point::max();
    };

    while (!state.read_thread_stop.load() && port && port->is_open()) {
        const auto until = std::min(window_start + window.timeout, gap_end);
        const auto now = Clock::now();
        if (now >= until || record_bytes >= READ_CHUNK) {
            end_window();
            continue;
        }
        // A piece: whatever one read of the device gives, at the latest when this window or
        // its quiet gap ends.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        serial::ReadResult r = port->read(READ_CHUNK - record_bytes, {left, std::chrono::milliseconds(0)});
        if (!r.bytes.empty()) {
            record_bytes += r.bytes.size();
            gap_end = Clock::now() + window.idle_gap;
            hand_on(decoder.decode(r.bytes));
        }
        // Closed by Disconnect or the window closing, during this read or just before it:
        // the line did not fail, the operator ended the connection.
        if (r.status == serial::ReadStatus::closed) break;
        if (r.status == serial::ReadStatus::failed) {
            hand_on(decoder.finish());
            end_window();
            state.rx_queue.push({LogKind::Error, "Read error: " + r.error});
            break;
        }
    }
    hand_on(decoder.finish());
    end_window();
    state.rx_queue.push({LogKind::Info, "Reader thread stopped"});
}

}  // namespace talvero::link
