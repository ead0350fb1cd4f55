/*
 * Looks for the awaited text first and ERROR second, each time only where a new match could end.
 */
#include "link/reply_match.h"

#include <algorithm>

namespace talvero::link {

bool contains_new(std::string_view text, std::size_t judged, std::string_view token)
{
    judged = std::min(judged, text.size());
    const std::size_t overlap = token.empty() ? 0 : token.size() - 1;
    // With judged 10 and ERROR the search starts at 6; with judged 3 it starts at 0 and never
    // wraps.
    return text.find(token, judged - std::min(judged, overlap)) != std::string_view::npos;
}

ReplyMatch match_reply(std::string_view text, std::string_view awaited, std::size_t judged)
{
    if (contains_new(text, judged, awaited)) return ReplyMatch::awaited;
    if (contains_new(text, judged, "ERROR")) return ReplyMatch::error;
    return ReplyMatch::pending;
}

}  // namespace talvero::link
