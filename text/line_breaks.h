#pragma once
// Where received text breaks into lines, for the log: CR LF (one break), CR, LF, VT, FF,
// U+001C, U+001D, U+001E, U+0085, U+2028 and U+2029. No Qt.

#include <cstddef>
#include <string_view>

namespace talvero::text {

// The length in bytes of the line break that begins at text[i] in well-formed UTF-8, or 0
// when none does. A CR at the very end counts as a CR alone: text that comes in pieces has
// to look at the next piece for its LF.
std::size_t line_break_at(std::string_view text, std::size_t i);

}  // namespace talvero::text
