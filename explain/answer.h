#pragma once
// What a line received from the module means, in words: read from the tables of SIMCom's
// AT Command Manual V1.05 (and, for HTTP statuses, RFC 9110), for the answers an operator
// of this module reads most. No Qt: the window asks it about the log line under the pointer.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvero::explain {

// Where words come from: a document and a section of it.
struct Source {
    std::string_view document;
    std::string_view section;

    bool operator==(const Source&) const = default;
};

struct Meaning {
    std::string title;               // the kind of answer: "Signal quality (+CSQ)"
    std::vector<std::string> facts;  // what its fields say, one a line
    std::vector<Source> sources;     // where the words come from, each once, in order of use
};

// The longest line read: no answer explained here is as long, so a longer one gives nothing
// without being looked at.
inline constexpr std::size_t kLongestAnswer = 1024;

// The meaning of one received line, without its line break; nullopt for a line that is not an
// answer known here, and for a known one with a field missing, left over, malformed or outside
// the values its table gives: never a guess.
std::optional<Meaning> explain_answer(std::string_view line);

// The title, the facts, then one "Source: …" line per source, separated by line feeds.
std::string to_text(const Meaning& meaning);

}  // namespace talvero::explain
