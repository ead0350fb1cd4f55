#pragma once
// Telling a hang-up from a lost race on a POSIX terminal device. Kept apart from the
// descriptor so that the rule can be tried with every form a driver may show.
//
// With the line settings the port uses (VMIN 0, VTIME 0), a read() that finds nothing
// returns 0, exactly as at end of file. After poll() has said the line is ready, that
// usually means another process reading the same device took the bytes first
// (ModemManager probing a newly attached modem, a terminal program left open): the line is
// fine and the read goes on waiting. A line that is really gone shows as POLLHUP or
// POLLERR (Linux hangs up the device when a USB adapter is pulled or the far end of a
// pseudo-terminal closes), as an error such as EIO, or, on a driver that reports neither,
// as a line that is ready again at once and still reads nothing, time after time.

#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/types.h>

namespace talvero::link {

class HangUpDetector {
public:
    // Empty reads in a row on a line that was ready again at once, taken as a hang-up.
    // Another reader winning this many races in a row, each time with new bytes already
    // there, does not happen; spinning through them takes well under a millisecond.
    static constexpr int kEmptyReadsInARow = 100;

    // What poll() reported for the device (revents) and what the read() after it returned
    // (n, and err when n < 0). Returns the failure's description when the line is lost,
    // nothing when reading may go on.
    std::optional<std::string> after_read(short revents, ssize_t n, int err)
    {
        if (n > 0) {
            empty_in_a_row_ = 0;
            return std::nullopt;
        }
        if (n < 0 && err == EINTR) return std::nullopt;  // a signal, nothing about the line
        const bool hung_up = (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if (n < 0 && err != EAGAIN && err != EWOULDBLOCK) {
            return std::string(std::strerror(err));
        }
        if (hung_up) {
            return std::string(n == 0 ? "The device was disconnected" : "The device hung up");
        }
        if (++empty_in_a_row_ >= kEmptyReadsInARow) {
            return std::string("The device was disconnected");
        }
        return std::nullopt;
    }

    // After an empty read, poll() found the line not ready: that read lost a race.
    void line_quiet() { empty_in_a_row_ = 0; }

    // The last read found nothing: the next poll() should only look, not wait, so that
    // line_quiet() can tell a race from a line that stays ready.
    bool just_read_nothing() const { return empty_in_a_row_ > 0; }

private:
    int empty_in_a_row_ = 0;
};

}  // namespace talvero::link
