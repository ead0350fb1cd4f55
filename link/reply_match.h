#pragma once
// How a wait judges the reply text of an attempt: the text it waits for, ERROR, or nothing
// yet. Pure: no queue, no clock, no port.

#include <cstddef>
#include <string_view>

namespace talvero::link {

enum class ReplyMatch {
    pending,  // neither token: the wait goes on
    awaited,  // the awaited text (it wins over ERROR in the same text)
    error,    // "ERROR" (a +CME ERROR too) and not the awaited text
};

// Whether token is in text, given that it was not in text's first `judged` bytes. A match
// that is new must end after them, so only the new part and the token's length less one
// before it are searched: with a backlog of megabytes, searching the whole reply after every
// chunk made a wait quadratic.
bool contains_new(std::string_view text, std::size_t judged, std::string_view token);

// The judgement of text, made again after each chunk appended to it. judged is the length
// it had when it was last judged pending (0: judge it all).
ReplyMatch match_reply(std::string_view text, std::string_view awaited, std::size_t judged = 0);

}  // namespace talvero::link
