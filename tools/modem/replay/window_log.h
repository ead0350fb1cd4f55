#pragma once
// Reading a log copied from the program's window: "[YYYY-MM-DD HH:MM:SS] [KIND] text" lines,
// the TX lines the host's commands, the RX lines the module's side, the times to the second.

#include <string>
#include <string_view>
#include <vector>

#include "tools/modem/replay/recording.h"

namespace talvero::sim {

// Undoes the log view's escapes. Messages of every kind but RX show CR, LF and tab as \r,
// \n and \t, other controls as \xHH and \uHHHH; RX lines escape only U+FDD0 and U+FDD1, so
// a backslash in received text (JSON's "\n") stays as it is. Backslashes before the text of
// an escape were doubled by the view (a typed \x07 shows as \\x07); any other backslash
// stands for itself.
std::string unescape_logged(std::string_view shown, bool rx);

namespace detail {

// "[YYYY-MM-DD HH:MM:SS] [" at the start: the line that makes a file a log.
bool looks_like_log_line(std::string_view line);

// The file's lines into rec's opening and exchanges. Throws ReplayError.
void read_window_log(const std::vector<std::string_view>& lines, Recording& rec);

}  // namespace detail
}  // namespace talvero::sim
