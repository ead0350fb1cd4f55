#include "link/reader.h"

#include "link/utf8.h"

namespace talvero::link {

using console::LogKind;

void reader_loop(LinkState& state, const std::shared_ptr<SerialPort>& port, ReadWindow window)
{
    Utf8Decoder decoder;  // one per connection, so a character split across reads arrives whole
    auto hand_on = [&state](std::string text) {
        if (text.empty()) return;
        state.rx_queue.push({LogKind::Rx, text});
        state.response_buffer.push(std::move(text));
    };
    while (!state.read_thread_stop.load() && port && port->is_open()) {
        ReadResult r = port->read(READ_CHUNK, window);
        if (!r.ok) {
            hand_on(decoder.finish());
            // A Disconnect can close the port between the loop's test and the next read;
            // that read fails, but the line did not: the operator ended the connection.
            if (port->is_open()) state.rx_queue.push({LogKind::Error, "Read error: " + r.error});
            break;
        }
        if (!r.bytes.empty()) {
            hand_on(decoder.decode(r.bytes));
        }
    }
    hand_on(decoder.finish());
    state.rx_queue.push({LogKind::Info, "Reader thread stopped"});
}

}  // namespace talvero::link
