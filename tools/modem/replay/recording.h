#pragma once
// A recorded session the simulated module replays: the log copied from the program's window
// (replay/window_log.h) or an AT dialogue as documentation and bug reports print it
// (replay/transcript.h), read into the module's side of the line. replay/player.h walks it
// command by command; the module schedules and writes what the player hands it.

#include <chrono>
#include <cstddef>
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

}  // namespace talvero::sim
