#pragma once
// A procedure's steps in turn, and its end. Once a procedure is over, nothing more of it is
// sent: the operator stopped it (Stop, Disconnect, a pulled cable), the window closed, or a
// command's link could not be restored ("Failed to restore AT link. Check connection."),
// after which its next command would only wait out the same silence.

#include "link/at_exchange.h"
#include "procedures/timings.h"
#include "text/log_record.h"

#include <optional>
#include <string_view>

namespace talvero::procedures {

class Steps {
public:
    Steps(link::AtExchange& exchange, text::LogSink& sink, const ProcedureTimings& timings)
        : at(exchange), log(sink), t(timings)
    {
    }

    // A waited command, unless the procedure is over (then nothing is sent and the outcome
    // is stopped). A command whose link could not be restored makes the procedure over.
    // max_retries 1: a command that must not go out twice (a file write whose prompt was
    // missed would take the second line as its data).
    link::CommandOutcome wait(std::string_view cmd, std::string_view wait_for = "OK",
                              std::optional<milliseconds> timeout = std::nullopt,
                              int max_retries = MAX_RETRIES);

    // Stopped, the window closed, or the link lost.
    bool over() const { return link_lost_ || at.stopped(); }

    // Logs "Stopped." if the operator's stop ended the procedure before its own end; the
    // procedure's last call. Nothing when the window closed or the link was lost (that has
    // its own line), or when the procedure came to its end.
    void end(bool came_to_its_end = false);

    link::AtExchange& at;
    text::LogSink& log;
    const ProcedureTimings& t;

private:
    bool link_lost_ = false;
};

}  // namespace talvero::procedures
