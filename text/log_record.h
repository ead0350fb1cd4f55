#pragma once
// What every subsystem logs: the kind of a log line, a record of received text, and
// whoever takes the lines. The format of a line is the window's business.

#include <string>
#include <string_view>

namespace talvero::text {

enum class LogKind { Info, Tx, Rx, Warn, Error };

// "INFO", "TX", "RX", "WARN" or "ERROR".
std::string_view kind_name(LogKind kind);

struct LogRecord {
    LogKind kind;
    std::string text;  // may hold any number of lines and line breaks
};

// Whoever can append a line to the log: the window, or a test's recorder.
class LogSink {
public:
    virtual ~LogSink() = default;
    // Callable from any thread; returns once the line is in the log (or dropped because
    // the log is gone).
    virtual void log(LogKind kind, std::string_view msg) = 0;
};

}  // namespace talvero::text
