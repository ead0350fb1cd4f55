// +SHREQ, +SHREAD, +SHSTATE: the HTTP(S) client's request, its result, the body's parts and the
// connection. The lines are read by text/answer_http.h (the HTTP sequence reads them there
// too); the words and RFC 9110's reason phrases are here.

#include "explain/families.h"
#include "explain/words.h"
#include "text/answer_http.h"

namespace talvero::explain {

namespace {

using namespace section;

// AT+SHREQ=<url>,<type>; the read form shows type 0 until a request has been set.
constexpr Row kShreqType[] = {
    {0, 0, "none set, the default", shreq},
    {1, 1, "GET", shreq},
    {2, 2, "PUT", shreq},
    {3, 3, "POST", shreq},
    {4, 4, "PATCH", shreq},
    {5, 5, "HEAD", shreq},
};
// The result line names its method as a word where the set form gives a number, hence a table
// beside kShreqType. The match is exact, case included.
constexpr NamedRow kShreqMethod[] = {
    {"GET", "GET", shreq},     {"PUT", "PUT", shreq},   {"POST", "POST", shreq},
    {"PATCH", "PATCH", shreq}, {"HEAD", "HEAD", shreq},
};

// The reason phrases of RFC 9110, section 15, with the subsection of each status.
constexpr std::string_view kRfc9110 = "RFC 9110 HTTP Semantics";
// One status a row, low and high alike. Statuses left out, such as 306 and 418, are still read:
// read_shreq falls back on their class.
constexpr Row kHttpStatus[] = {
    {100, 100, "Continue", {kRfc9110, "15.2.1"}},
    {101, 101, "Switching Protocols", {kRfc9110, "15.2.2"}},
    {200, 200, "OK", {kRfc9110, "15.3.1"}},
    {201, 201, "Created", {kRfc9110, "15.3.2"}},
    {202, 202, "Accepted", {kRfc9110, "15.3.3"}},
    {203, 203, "Non-Authoritative Information", {kRfc9110, "15.3.4"}},
    {204, 204, "No Content", {kRfc9110, "15.3.5"}},
    {205, 205, "Reset Content", {kRfc9110, "15.3.6"}},
    {206, 206, "Partial Content", {kRfc9110, "15.3.7"}},
    {300, 300, "Multiple Choices", {kRfc9110, "15.4.1"}},
    {301, 301, "Moved Permanently", {kRfc9110, "15.4.2"}},
    {302, 302, "Found", {kRfc9110, "15.4.3"}},
    {303, 303, "See Other", {kRfc9110, "15.4.4"}},
    {304, 304, "Not Modified", {kRfc9110, "15.4.5"}},
    {305, 305, "Use Proxy", {kRfc9110, "15.4.6"}},
    {307, 307, "Temporary Redirect", {kRfc9110, "15.4.8"}},
    {308, 308, "Permanent Redirect", {kRfc9110, "15.4.9"}},
    {400, 400, "Bad Request", {kRfc9110, "15.5.1"}},
    {401, 401, "Unauthorized", {kRfc9110, "15.5.2"}},
    {402, 402, "Payment Required", {kRfc9110, "15.5.3"}},
    {403, 403, "Forbidden", {kRfc9110, "15.5.4"}},
    {404, 404, "Not Found", {kRfc9110, "15.5.5"}},
    {405, 405, "Method Not Allowed", {kRfc9110, "15.5.6"}},
    {406, 406, "Not Acceptable", {kRfc9110, "15.5.7"}},
    {407, 407, "Proxy Authentication Required", {kRfc9110, "15.5.8"}},
    {408, 408, "Request Timeout", {kRfc9110, "15.5.9"}},
    {409, 409, "Conflict", {kRfc9110, "15.5.10"}},
    {410, 410, "Gone", {kRfc9110, "15.5.11"}},
    {411, 411, "Length Required", {kRfc9110, "15.5.12"}},
    {412, 412, "Precondition Failed", {kRfc9110, "15.5.13"}},
    {413, 413, "Content Too Large", {kRfc9110, "15.5.14"}},
    {414, 414, "URI Too Long", {kRfc9110, "15.5.15"}},
    {415, 415, "Unsupported Media Type", {kRfc9110, "15.5.16"}},
    {416, 416, "Range Not Satisfiable", {kRfc9110, "15.5.17"}},
    {417, 417, "Expectation Failed", {kRfc9110, "15.5.18"}},
    {421, 421, "Misdirected Request", {kRfc9110, "15.5.20"}},
    {422, 422, "Unprocessable Content", {kRfc9110, "15.5.21"}},
    {426, 426, "Upgrade Required", {kRfc9110, "15.5.22"}},
    {500, 500, "Internal Server Error", {kRfc9110, "15.6.1"}},
    {501, 501, "Not Implemented", {kRfc9110, "15.6.2"}},
    {502, 502, "Bad Gateway", {kRfc9110, "15.6.3"}},
    {503, 503, "Service Unavailable", {kRfc9110, "15.6.4"}},
    {504, 504, "Gateway Timeout", {kRfc9110, "15.6.5"}},
    {505, 505, "HTTP Version Not Supported", {kRfc9110, "15.6.6"}},
};
// A status without a row is known by its class, its first digit (RFC 9110, section 15).
constexpr Row kHttpClass[] = {
    {100, 199, "informational", {kRfc9110, "15.2 Informational 1xx"}},
    {200, 299, "successful", {kRfc9110, "15.3 Successful 2xx"}},
    {300, 399, "a redirection", {kRfc9110, "15.4 Redirection 3xx"}},
    {400, 499, "a client error", {kRfc9110, "15.5 Client Error 4xx"}},
    {500, 599, "a server error", {kRfc9110, "15.6 Server Error 5xx"}},
};

constexpr Row kShstateStatus[] = {
    {0, 0, "not connected", shstate},
    {1, 1, "connected", shstate},
};

// The longest body the tooltip speaks of: nine digits.
constexpr std::uint64_t kLongestLength = 999999999;

// Two forms share the prefix: a request's result and the request set. The result is tried first,
// and the set form only when the line does not parse as a result. A result that parses but has an
// unknown method, class or too long a body ends in nullopt at once.
std::optional<Meaning> read_shreq(std::string_view line)
{
    if (const auto result = text::read_shreq_result(line)) {
        // The request's result, sent when the server has answered.
        const NamedRow* method = find(kShreqMethod, result->method);
        // The classes cover 100 to 599 without a gap, so this lookup alone decides which statuses
        // are accepted: 99 and 600 are refused, 418 is not.
        const Row* kind = find(kHttpClass, result->status);
        // Past this check method and kind can be dereferenced, and the length fits the signed type
        // it is cast to below.
        if (!method || !kind || result->length > kLongestLength) return std::nullopt;
        Words w("+SHREQ: the HTTP(S) request's result");
        w.cite(section::shreq);
        w.fact("Method: " + text(method->words));
        const std::string status = num(result->status);
        // The phrase is optional, the class is not: 404 reads "Status: 404 Not Found, a client
        // error", while 418 reads "Status: 418, a client error" with a note that it has no phrase.
        // The source cited is the one the words came from, the status's own subsection or its
        // class.
        if (const Row* phrase = find(kHttpStatus, result->status)) {
            w.fact("Status: " + status + " " + text(phrase->words) + ", " + text(kind->words));
            w.cite(phrase->source);
        } else {
            w.fact("Status: " + status + ", " + text(kind->words) + " (no reason phrase in RFC 9110)");
            w.cite(kind->source);
        }
        // Zero gets its own words and no AT+SHREAD citation, as there is nothing to ask for.
        if (result->length == 0) {
            w.fact("Body: none (0 bytes), nothing to read");
        } else {
            w.fact("Body: " + num(static_cast<long long>(result->length)) +
                   " bytes, held by the module; AT+SHREAD may ask for no more");
            w.cite(section::shread);
        }
        return w.done();
    }
    // Reached only when the line is not a result.
    if (const auto set = text::read_shreq_set(line)) {
        // The read form: the request set with AT+SHREQ=<url>,<type>.
        const Row* row = find(kShreqType, set->type);
        // Types 0 to 5 have rows; another number refuses the line, URL and all.
        if (!row) return std::nullopt;
        Words w("+SHREQ: the HTTP(S) request set");
        w.cite(section::shreq);
        // An empty URL is passed over and the type is still told.
        if (!set->url.empty()) w.fact("URL: " + set->url);
        w.fact("Type", *row, "<type>", set->type);
        return w.done();
    }
    return std::nullopt;
}

std::optional<Meaning> read_shread(std::string_view line)
{
    const auto n = text::read_shread(line);
    // The line announces bytes that follow, so zero is refused, and so is a count above the 2048
    // that the second fact gives as the most a line can announce.
    if (!n || *n == 0 || *n > 2048) return std::nullopt;
    Words w("+SHREAD: part of the HTTP(S) body follows");
    w.cite(section::shread);
    w.fact("The next " + num(static_cast<long long>(*n)) + (*n == 1 ? " byte is" : " bytes are") +
           " the body's, line breaks included (<data_len>)");
    w.fact("At most 2048 bytes a line: a longer read comes as several +SHREAD lines");
    return w.done();
}

// Split here with split_fields and number, unlike the other two, whose lines are parsed in
// text/answer_http.h. Exactly one unquoted field is taken: "+SHSTATE: 1" is connected, "+SHSTATE:
// 1,0" is refused.
std::optional<Meaning> read_shstate(std::string_view line)
{
    const auto f = split_fields(rest_of(line, "+SHSTATE:"));
    if (!f || f->size() != 1) return std::nullopt;
    const auto status = number((*f)[0], 9);
    // A field that is no number gives a null row too, so the one check below covers both failures,
    // and *status is read only when it has a value.
    const Row* row = status ? find(kShstateStatus, *status) : nullptr;
    if (!row) return std::nullopt;
    Words w("+SHSTATE: the HTTP(S) connection");
    w.fact("HTTP(S) connection", *row, "<status>", *status);
    return w.done();
}

constexpr Reader kReaders[] = {
    {"+SHREQ:", read_shreq}, {"+SHREAD:", read_shread}, {"+SHSTATE:", read_shstate}};
// The names under which all_tables() shows these rows. The readers use the arrays directly, so a
// new table works without an entry here but is then absent from that list.
constexpr Table kTables[] = {
    {"shreq_type", kShreqType},
    {"http_status", kHttpStatus},
    {"http_class", kHttpClass},
    {"shstate_status", kShstateStatus},
};
// Kept apart from kTables because its rows are looked up by name and have another type.
constexpr NamedTable kNamedTables[] = {{"shreq_method", kShreqMethod}};

}  // namespace

// A view of the array above, which lives as long as the program. The extern declaration in
// explain/tables.h gives this const external linkage; without it the name would be local to this
// file.
const std::span<const Row> table::http_status{kHttpStatus};
const Family family::http{"http", kReaders, kTables, kNamedTables};

}  // namespace talvero::explain
