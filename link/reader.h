#pragma once

#include "link/link_state.h"
#include "link/settings.h"

#include <memory>

namespace talvero::link {

// Body of a connection's reader thread: reads port until the stop flag is set, the port
// is closed or a read fails. Every piece read goes to response_buffer (for the command
// waits) at once. The log gets one record per read window on rx_queue: what arrived from
// the window's start until the line was quiet for window.idle_gap after something came,
// window.timeout passed or READ_CHUNK bytes arrived. A window's record is queued when it
// ends, so after its pieces and before any piece of the next window.
void reader_loop(LinkState& state, const std::shared_ptr<serial::SerialPort>& port,
                 serial::ReadWindow window = {READ_TIMEOUT, READ_IDLE_GAP});

}  // namespace talvero::link
