#pragma once
// The event log's line format and the splitting of received text into lines. No Qt here,
// so the tests, the benchmarks and the fuzzers can use it without a window.

#include "text/log_record.h"

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvero::console {

using text::kind_name;
using text::local_now;
using text::LogClock;
using text::LogKind;
using text::LogSink;

// t as "%Y-%m-%d %H:%M:%S": the year in four digits, then month, day, hour (00 to 23),
// minute and second in two each, zero-padded.
std::string format_timestamp(const std::tm& t);

// The current local time in that format.
std::string timestamp();

// "[{timestamp}] [{kind}] {msg}", without the closing line feed. Every entry stays one
// line of the view: in a message of any kind but RX, a line break or other control
// character is shown as an escape, CR, LF and tab as \r, \n and \t, the other C0 controls
// and DEL as \xHH (\x0B), the C1 controls and the separators U+2028 and U+2029 as \uHHHH
// (\u0085, \u2028). RX lines come already split (by the log's queue) and keep their other
// characters. In every kind, U+FDD0 and U+FDD1, which the text view takes for paragraph
// ends, show as \uFDD0 and \uFDD1. A backslash stands for itself, except before an escape
// or before text that would read as one (a typed \x07, \n): there it shows doubled, so that
// each line reads back as exactly the message (the simulator's replay reads it so).
std::string format_line(std::string_view stamp, LogKind kind, std::string_view msg);

// The message of a line that format_line made for an RX record ("[{timestamp}] [RX] {msg}",
// the timestamp as timestamp() writes it); nullopt for a line of another kind or another form.
std::optional<std::string_view> rx_message(std::string_view line);

// Splits well-formed UTF-8 into lines. Breaks are CR LF (one break), CR, LF, VT, FF,
// U+001C, U+001D, U+001E, U+0085, U+2028 and U+2029. A break at the very end opens no
// empty line; an empty text gives no line.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace talvero::console
