#pragma once
// Playing a recording: what the module does with each command line it receives, the
// recorded answer or not. No I/O and no clock here; the module schedules and writes what
// the player hands it.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/modem/replay/recording.h"

namespace talvero::sim {

struct ReplayOptions {
    bool loose = false;   // any command takes the next recorded answer
    bool strict = false;  // after the recording, silence instead of the usual module
    double speed = 1.0;   // recorded times are divided by this
    // Where the player says what it does (the simulator's standard error by default).
    std::function<void(const std::string&)> report;
};

// What the module does with one received command line.
struct ReplayStep {
    enum class Kind {
        answer,    // the next recorded exchange: echo (if recorded), answer, then `after`
        mismatch,  // not the recorded command: ERROR
        fallback,  // the recording is over: answer as the usual module does
        silent,    // the recording is over and --replay-strict: nothing
    };
    Kind kind = Kind::fallback;
    bool echo = false;
    std::vector<ReplayWrite> answer;
    std::vector<ReplayWrite> after;
};

// Walks a recording command by command. Used on the module's thread only.
class ReplayPlayer {
public:
    ReplayPlayer(std::shared_ptr<const Recording> recording, ReplayOptions options);

    // Lines recorded before any command, to send at once.
    std::vector<ReplayWrite> opening() const;
    ReplayStep next(std::string_view command);
    bool finished() const { return position_ >= recording_->exchanges.size(); }
    bool strict() const { return options_.strict; }

private:
    std::vector<ReplayWrite> scaled(const std::vector<ReplayWrite>& writes) const;
    void say(const std::string& message) const;

    std::shared_ptr<const Recording> recording_;
    ReplayOptions options_;
    std::size_t position_ = 0;
};

}  // namespace talvero::sim
