#pragma once
// Reading a plain transcript, as documentation and bug reports print an AT dialogue: lines
// starting with AT are the host's, other lines the module's, "# wait N" pauses N seconds,
// other "#" lines are comments.

#include <string_view>
#include <vector>

#include "tools/modem/replay/recording.h"

namespace talvero::sim::detail {

// The file's lines into rec's opening and exchanges. Throws ReplayError.
void read_transcript(const std::vector<std::string_view>& lines, Recording& rec);

}  // namespace talvero::sim::detail
