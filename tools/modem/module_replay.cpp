// The module playing a recording (replay/player.h) in place of its own answers.

#include "tools/modem/module.h"

namespace talvero::sim::detail {

// The recording, not the module's own echo, says what is echoed.
bool Module::replaying() const
{
    return player_ && (!player_->finished() || player_->strict());
}

// Plays the recording's step for a command line; false: the usual module answers it.
bool Module::replay(std::size_t line_index, const std::string& raw, std::string_view line, const Scenario& sc)
{
    ReplayStep step = player_->next(line);
    switch (step.kind) {
    case ReplayStep::Kind::fallback: return false;
    case ReplayStep::Kind::silent: return true;
    case ReplayStep::Kind::mismatch:
        step.answer = {ReplayWrite{Millis(0), frame_line("ERROR"), "ERROR", {}}};
        break;
    case ReplayStep::Kind::answer:
        // The module's state follows the recording, so that the usual module carries on from
        // where it ends (echo off after a recorded ATE0, the context up, ...). What the module
        // does of its own accord later (the context up after +APP PDP, the response held after
        // +SHREQ) is kept too, without its lines.
        for (Later& l : respond(state_, sc, line).later)
            if (l.fire) l.fire(state_);
        break;
    }
    if (step.echo) step.answer.insert(step.answer.begin(), ReplayWrite{Millis(0), raw + "\r", {}, {}});
    auto after = std::make_shared<std::vector<ReplayWrite>>(std::move(step.after));
    if (step.answer.empty()) {  // recorded without an answer
        play(after, 0, std::nullopt, {});
        return true;
    }
    busy_ = true;
    play(std::make_shared<std::vector<ReplayWrite>>(std::move(step.answer)), 0, line_index, [this, after] {
        busy_ = false;
        play(after, 0, std::nullopt, {});
        advance();
    });
    return true;
}

// Writes writes[i..] one after another, each its delay after the one before; then runs then.
// Final results are recorded against the command line, other lines as sent of the module's
// own accord.
void Module::play(std::shared_ptr<std::vector<ReplayWrite>> writes, std::size_t i,
                  std::optional<std::size_t> line_index, std::function<void()> then)
{
    if (i >= writes->size()) {
        if (then) then();
        return;
    }
    loop_.at(Clock::now() + (*writes)[i].delay,
             [this, writes, i, line_index, then = std::move(then)]() mutable {
                 speak((*writes)[i].bytes, [this, writes, i, line_index] {
                     const ReplayWrite& w = (*writes)[i];
                     if (line_index && !w.final_result.empty())
                         record_.result(w.final_result, *line_index);
                     else if (!line_index && !w.unsolicited.empty())
                         record_.unsolicited(w.unsolicited);
                 });
                 // On once the bytes are written, or at once while the module is silent and writes
                 // nothing, so that a silent spell never leaves the module busy for good.
                 out_.push({}, [this, writes, i, line_index, then = std::move(then)]() mutable {
                     play(writes, i + 1, line_index, std::move(then));
                 });
             });
}

}  // namespace talvero::sim::detail
