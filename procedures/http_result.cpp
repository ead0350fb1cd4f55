/*
 * Joins received pieces into lines and parses them until one gives an HTTP result.
 */
#include "procedures/http_result.h"

#include "text/answer_http.h"

namespace talvero::procedures {

std::optional<HttpResult> parse_http_result_line(std::string_view line)
{
    const auto r = text::read_shreq_result(line);
    if (!r) return std::nullopt;
    return HttpResult{r->method, r->status, r->length};
}

std::optional<HttpResult> HttpResultScanner::feed(std::string_view piece)
{
    std::optional<HttpResult> result;
    lines_.feed(piece, [&](std::string_view line) {
        result = parse_http_result_line(line);
        // True ends the scan: going on would let the next line overwrite the result found.
        return result.has_value();
    });
    return result;
}

}  // namespace talvero::procedures
