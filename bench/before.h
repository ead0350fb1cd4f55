#pragma once
// The link as it was before the reader handed pieces on at once and before the waits
// searched only what each chunk can complete, kept here (and only here) so that one
// benchmark run can measure both side by side.

#include "console/log_format.h"
#include "link/at_exchange.h"
#include "link/link_state.h"

#include <memory>
#include <string_view>

namespace talvero::bench {

// The reader that handed on one chunk per read window (returned once the line had been
// quiet for 20 ms): the record on rx_queue, then the same text on response_buffer.
void reader_loop_before(link::LinkState& state, const std::shared_ptr<serial::SerialPort>& port);

// send_at_wait_retry as it was, with the defaults: the whole reply searched again after
// every chunk taken.
bool send_at_wait_retry_before(link::AtExchange& at, link::LinkState& state, text::LogSink& log,
                               std::string_view cmd);

}  // namespace talvero::bench
