/*
 * Sends a procedure's commands through the exchange until a stop or a lost link, which wait()
 * remembers and end() consults before logging.
 */
#include "procedures/steps.h"

namespace talvero::procedures {

link::CommandOutcome Steps::wait(std::string_view cmd, std::string_view wait_for,
                                 std::optional<milliseconds> timeout, int max_retries)
{
    if (over()) return {link::Outcome::stopped, {}};
    link::CommandOutcome outcome = at.send_at_wait_retry(cmd, wait_for, timeout, max_retries);
    // Never reset, so one lost link keeps over() true for this object's life.
    if (outcome.outcome == link::Outcome::link_lost) link_lost_ = true;
    return outcome;
}

void Steps::end(bool came_to_its_end)
{
    if (came_to_its_end || link_lost_ || at.shutting_down() || !at.stopped()) return;
    log.log(text::LogKind::Info, "Stopped.");
}

}  // namespace talvero::procedures
