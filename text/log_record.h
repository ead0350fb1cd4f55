#pragma once
// What every subsystem logs: the kind of a log line, and whoever takes the lines. The
// format of a line is the window's business.

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace talvero::text {

enum class LogKind { Info, Tx, Rx, Warn, Error };

// "INFO", "TX", "RX", "WARN" or "ERROR".
std::string_view kind_name(LogKind kind);

// Where the log takes the time of a line from: the local date and time, broken down.
using LogClock = std::function<std::tm()>;

// The local date and time now: the log's clock unless a test gives it another.
std::tm local_now();

// Whoever can append a line to the log: the window, or a test's recorder.
class LogSink {
public:
    virtual ~LogSink() = default;
    // Callable from any thread; returns once the line has its place in the log, after every
    // line logged before it (or at once, dropped, when the log is gone).
    virtual void log(LogKind kind, std::string_view msg) = 0;
};

}  // namespace talvero::text
