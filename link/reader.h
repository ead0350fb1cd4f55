#pragma once

#include "link/link_state.h"
#include "link/settings.h"

#include <memory>

namespace talvero::link {

// Body of a connection's reader thread: reads port until the stop flag is set, the port
// is closed or a read fails, and hands each chunk to rx_queue (for the log) and then to
// response_buffer (for the command waits).
void reader_loop(LinkState& state, const std::shared_ptr<SerialPort>& port,
                 ReadWindow window = {READ_TIMEOUT, READ_IDLE_GAP});

}  // namespace talvero::link
