#pragma once
// The event log's line format and the splitting of received text into lines. No Qt here,
// so the reader and the workers can use it without a window.

#include <string>
#include <string_view>
#include <vector>

namespace talvero::console {

enum class LogKind { Info, Tx, Rx, Warn, Error };

// "INFO", "TX", "RX", "WARN" or "ERROR".
std::string_view kind_name(LogKind kind);

struct LogRecord {
    LogKind kind;
    std::string text;  // may hold any number of lines and line breaks
};

// The current local time as "%Y-%m-%d %H:%M:%S".
std::string timestamp();

// "[{timestamp}] [{kind}] {msg}", without the closing line feed.
std::string format_line(std::string_view stamp, LogKind kind, std::string_view msg);

// Splits well-formed UTF-8 into lines. Breaks are CR LF (one break), CR, LF, VT, FF,
// U+001C, U+001D, U+001E, U+0085, U+2028 and U+2029. A break at the very end opens no
// empty line; an empty text gives no line.
std::vector<std::string_view> split_lines(std::string_view text);

// Whoever can append a line to the log: the window, or a test's recorder.
class LogSink {
public:
    virtual ~LogSink() = default;
    // Callable from any thread; returns once the line is in the log (or dropped because
    // the log is gone).
    virtual void log(LogKind kind, std::string_view msg) = 0;
};

}  // namespace talvero::console
