#pragma once
// Replaying a recorded session as the module: the log copied from the program's window,
// or an AT dialogue as documentation and bug reports print it, becomes the module's side
// of the line. No I/O and no clock here; modem_sim.cpp schedules and writes what the
// player hands it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvero::sim {

// Bytes the module writes, this long after what came before them.
struct ReplayWrite {
    std::chrono::milliseconds delay{0};
    std::string bytes;
    std::string final_result;  // "OK", "ERROR", ... when these bytes end an answer
    std::string unsolicited;   // the line, when these bytes are a line sent between answers
};

struct ReplayExchange {
    std::string command;              // trimmed, as the host sent it
    std::size_t source_line;          // in the file, for messages
    bool echo = false;                // the recording shows the command echoed
    std::vector<ReplayWrite> answer;  // from the command's arrival; empty: never answered
    std::vector<ReplayWrite> after;   // lines that followed the answer, from its end
};

struct Recording {
    enum class Form { log, transcript };
    Form form = Form::transcript;
    std::string name;                  // the file, for messages
    std::vector<ReplayWrite> opening;  // module lines before the first command
    std::vector<ReplayExchange> exchanges;
};

// What is wrong with a recording: "<name>:<line>: <what>", or "<name>: <what>".
class ReplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Either form, told apart by the first line that is neither blank nor a # comment: a log
// line "[YYYY-MM-DD HH:MM:SS] [KIND] text" makes it a log. Throws ReplayError.
Recording parse_recording(std::string_view text, const std::string& name);
// Reads and parses a file. Throws ReplayError, also when the file cannot be read.
Recording load_recording(const std::string& path);

// Undoes the log view's escapes. Messages of every kind but RX show CR, LF and tab as \r,
// \n and \t, other controls as \xHH and \uHHHH; RX lines escape only U+FDD0 and U+FDD1, so
// a backslash in received text (JSON's "\n") stays as it is. Backslashes before the text of
// an escape were doubled by the view (a typed \x07 shows as \\x07); any other backslash
// stands for itself.
std::string unescape_logged(std::string_view shown, bool rx);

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
