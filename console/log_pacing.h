#pragma once
// When the log view shows the lines that have come. A showing costs the window about the
// same whatever it shows (the view scrolls and the window is painted and sent to the screen
// once), so a busy module is shown a few times a second, several lines at a time; lines that
// come after a quiet spell (a command typed, its answer) are shown at once. No showing
// falls on the moment an answer has come: the next command goes out then. No Qt.

#include <chrono>

namespace talvero::console {

class ShowPacer {
public:
    using Clock = std::chrono::steady_clock;
    using ms = std::chrono::milliseconds;

    // Soonest after lines come: `soonest`; while lines keep coming, a showing every `period`,
    // after a burst of up to `burst` showings.
    ShowPacer(ms soonest, ms period, int burst) : soonest_(soonest), period_(period), burst_(burst) {}

    // How long from now until lines waiting are shown.
    ms delay(Clock::time_point now) const;
    // Lines were shown now.
    void shown(Clock::time_point now);

private:
    // The showings the burst has left at `now` (it refills one a period), as periods.
    double left(Clock::time_point now) const;

    ms soonest_;
    ms period_;
    int burst_;
    double left_ = -1;  // at last_; below 0: never shown, the burst is whole
    Clock::time_point last_{};
};

// The window's pacing: at once (within a frame, 16 ms) after a quiet spell, then a showing every 250 ms after
// three in a row. The figures behind it are in the README (a chatty module's CPU).
inline ShowPacer window_pacer()
{
    return ShowPacer(ShowPacer::ms(16), ShowPacer::ms(250), 3);
}

}  // namespace talvero::console
