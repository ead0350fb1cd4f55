#pragma once
// The HTTP request's result as the module reports it after the server's round trip:
// the line +SHREQ: "<method>",<status>,<length>. The body's length sizes the read, since
// firmware refuses a read longer than the body it holds.

#include "procedures/line_scanner.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvero::procedures {

struct HttpResult {
    std::string method;        // as quoted, e.g. GET
    int status = 0;            // the server's HTTP status (or the module's own code)
    std::uint64_t length = 0;  // bytes of body the module holds
};

// One line without its line break. Strict: "+SHREQ:" at the start, then exactly three
// comma-separated fields (a quoted method of letters, a status of 1 to 3 digits, a decimal
// length of at most 2^31), spaces allowed around fields. Anything else is no result.
std::optional<HttpResult> parse_http_result_line(std::string_view line);

// Finds the first well-formed result line in received text that comes in pieces. A line
// counts only once its line break (CR or LF) has arrived, so a length cut off by a chunk
// boundary is never taken short. Text is assumed to begin at the start of a line.
class HttpResultScanner {
public:
    std::optional<HttpResult> feed(std::string_view piece);

private:
    LineScanner lines_;
};

}  // namespace talvero::procedures
