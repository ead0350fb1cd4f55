#pragma once

#include "link/link_state.h"
#include "link/settings.h"

#include <memory>

namespace talvero::link {

// Body of a connection's reader thread: reads port until the stop flag is set, the port
// is closed or a read fails. Every piece read goes, in this order, to the log as RX lines
// (state.log, stamped with the time it arrived) and to every wait that listens at that
// moment (state.listeners). A line that has come without its line break waits in the log
// for the rest until the line has been quiet for line_quiet. A read lasts at most
// read_timeout, which bounds how long the reader takes to notice a stop.
void reader_loop(LinkState& state, const std::shared_ptr<serial::SerialPort>& port,
                 std::chrono::milliseconds read_timeout = READ_TIMEOUT,
                 std::chrono::milliseconds line_quiet = READ_TIMEOUT);

}  // namespace talvero::link
