/*
 * Steps through a recorded session, matching each received command against the exchange at the
 * current position. A match hands back the recorded writes with their delays rescaled and moves on
 * by one. Once the recording is used up, the strict option decides between silence and the
 * fallback. The recording itself is never altered, since the writes are copied before scaling.
 */
#include "tools/modem/replay/player.h"

#include "tools/modem/base/at_text.h"

#include <cmath>
#include <iostream>

namespace talvero::sim {

using Millis = std::chrono::milliseconds;

ReplayPlayer::ReplayPlayer(std::shared_ptr<const Recording> recording, ReplayOptions options)
    : recording_(std::move(recording)), options_(std::move(options))
{
    // Delays are divided by the speed, so zero or a negative value is replaced by the recorded
    // pace.
    if (options_.speed <= 0) options_.speed = 1.0;
}

void ReplayPlayer::say(const std::string& message) const
{
    if (options_.report)
        options_.report(message);
    else
        std::cerr << "talvero-modem-sim: " << message << "\n" << std::flush;
}

std::vector<ReplayWrite> ReplayPlayer::scaled(const std::vector<ReplayWrite>& writes) const
{
    std::vector<ReplayWrite> out = writes;
    for (auto& w : out)
        w.delay = Millis(
            static_cast<long long>(std::llround(static_cast<double>(w.delay.count()) / options_.speed)));
    return out;
}

std::vector<ReplayWrite> ReplayPlayer::opening() const
{
    return scaled(recording_->opening);
}

ReplayStep ReplayPlayer::next(std::string_view command)
{
    ReplayStep step;
    if (finished()) {
        step.kind = options_.strict ? ReplayStep::Kind::silent : ReplayStep::Kind::fallback;
        return step;
    }
    const ReplayExchange& ex = recording_->exchanges[position_];
    const std::string_view received = trim(command);
    // A mismatch returns without advancing, so the same command is still expected next time. With
    // the loose option any command takes the next exchange.
    if (!options_.loose && received != ex.command) {
        step.kind = ReplayStep::Kind::mismatch;
        step.echo = ex.echo;
        say("replay: expected \"" + ex.command + "\" (" + recording_->name + ":" +
            std::to_string(ex.source_line) + "), received \"" + std::string(received) + "\": answered ERROR");
        return step;
    }
    step.kind = ReplayStep::Kind::answer;
    step.echo = ex.echo;
    step.answer = scaled(ex.answer);
    step.after = scaled(ex.after);
    ++position_;
    // True only on the call that consumes the last exchange, as later calls return at the top, so
    // the end is announced once.
    if (finished()) {
        say("replay: end of the recording (" + std::to_string(recording_->exchanges.size()) + " commands); " +
            (options_.strict ? "from now on the module is silent (--replay-strict)"
                             : "from now on the module answers as the simulated module does"));
    }
    return step;
}

}  // namespace talvero::sim
