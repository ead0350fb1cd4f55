#pragma once
// The HTTP(S) client's answers: the request's result +SHREQ: "<method>",<status>,<datalen>
// (AT manual 13.2.10, sent when the server has answered), the read form of the request set
// +SHREQ: "<url>",<type>, and the read's count line +SHREAD: <datalen> (13.2.11), after which
// that many bytes of the body follow. No Qt, no I/O.

#include "text/answer_fields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvero::text {

// The most a count or a length is taken to be: far more than the module holds.
inline constexpr std::uint64_t kLongestBody = std::uint64_t{1} << 31;

struct ShreqResult {
    std::string method;        // as quoted: letters, e.g. GET
    int status = 0;            // the server's HTTP status (or the module's own code): 1 to 3 digits
    std::uint64_t length = 0;  // bytes of body the module holds, at most kLongestBody

    bool operator==(const ShreqResult&) const = default;
};

// "+SHREQ: "<method>",<status>,<length>": exactly three fields, the method quoted letters, the
// status 1 to 3 decimal digits, the length decimal digits (leading zeros taken) of at most
// kLongestBody; spaces and tabs around the fields. nullopt for anything else.
std::optional<ShreqResult> read_shreq_result(std::string_view line);

struct ShreqSet {
    std::string url;  // empty when none is set
    int type = 0;     // 0 none set, 1 GET, 2 PUT, 3 POST, 4 PATCH, 5 HEAD

    bool operator==(const ShreqSet&) const = default;
};

// The read form "+SHREQ: "<url>",<type>" (the URL quoted, or an empty field).
std::optional<ShreqSet> read_shreq_set(std::string_view line);

// "+SHREAD: <datalen>": one field of decimal digits (leading zeros taken) of at most
// kLongestBody, with blanks around it. The read's data taker allows spaces only, as it always
// has; the tooltips spaces and tabs.
std::optional<std::uint64_t> read_shread(std::string_view line, Blanks blanks = Blanks::spaces_and_tabs);

}  // namespace talvero::text
