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
// pseudo-terminal closes), as EIO while it does so, or, on a driver that reports neither,
// as a line that is ready again and still reads nothing, time after time.

#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/types.h>

namespace talvero::serial {

class HangUpDetector {
public:
    // What a read reports for a line that is gone, in every form the kernel shows it.
    static constexpr const char* kDisconnected = "The device was disconnected";
    // Empty reads in a row on a line that was ready again after a pause, taken as a
    // hang-up. Another reader winning this many races in a row, each time with new bytes
    // already there, does not happen; with the pause after each, they take about 0.1 s.
    static constexpr int kEmptyReadsInARow = 100;
    // After a lost race, how long to leave the line to whoever took the bytes (it may
    // still be inside its read) before looking again, so the port never spins.
    static constexpr int kRacePauseMs = 1;

    // What poll() reported for the device (revents) and what the read() after it returned
    // (n, and err when n < 0). Returns the failure's description when the line is lost,
    // nothing when reading may go on.
    std::optional<std::string> after_read(short revents, ssize_t n, int err)
    {
        if (n > 0) {
            empty_in_a_row_ = 0;
            lost_race_ = false;
            return std::nullopt;
        }
        if (n < 0 && err == EINTR) return std::nullopt;  // a signal, nothing about the line
        // A terminal's read fails with EIO while the kernel is hanging the line up (the far
        // end of a pseudo-terminal closed, a USB adapter's port shut down) and gives end of
        // file once it has: which one a read meets depends on how the threads were scheduled,
        // so both read as the one hang-up they are.
        if (n < 0 && err == EIO) return std::string(kDisconnected);
        if (n < 0 && err != EAGAIN && err != EWOULDBLOCK) {
            return std::string(std::strerror(err));
        }
        if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return std::string(kDisconnected);
        }
        // Nothing read on a ready line: another reader took the bytes first (0), or is inside
        // its read of the device right now (EAGAIN: Linux refuses a second non-blocking reader
        // meanwhile). Only the first can also be an end of file.
        lost_race_ = true;
        if (n == 0 && ++empty_in_a_row_ >= kEmptyReadsInARow) {
            return std::string(kDisconnected);
        }
        return std::nullopt;
    }

    // The last read found nothing although the line was ready: pause kRacePauseMs, then
    // only look (poll without waiting) and report a line not ready through line_quiet().
    bool lost_a_race() const { return lost_race_; }

    // After a lost race, poll() found the line not ready: that read lost a race indeed.
    void line_quiet()
    {
        empty_in_a_row_ = 0;
        lost_race_ = false;
    }

private:
    int empty_in_a_row_ = 0;
    bool lost_race_ = false;
};

}  // namespace talvero::serial
