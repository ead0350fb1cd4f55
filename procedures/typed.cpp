/*
 * Splits typed commands into reads, which go to read_body, and plain waited ones.
 */
#include "procedures/typed.h"

#include "procedures/http_read.h"
#include "procedures/steps.h"

namespace talvero::procedures {

void typed_command(link::AtExchange& at, text::LogSink& log, const ProcedureTimings& t, std::string_view cmd)
{
    if (const auto length = read_length(cmd)) {
        // Fresh for each read, so a link lost earlier blocks nothing here.
        Steps s(at, log, t);
        read_body(s, cmd, *length);
        return;
    }
    at.send_at_wait_retry(cmd);
}

}  // namespace talvero::procedures
