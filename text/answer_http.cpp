/*
 * Reads the HTTP client's answer lines into values through after_prefix, split_fields and the
 * number readers. Two forms share the prefix +SHREQ: and differ in field count, three for a result
 * and two for the request set, so a line one reader accepts is refused by the other.
 */
#include "text/answer_http.h"

namespace talvero::text {

namespace {

bool all_letters(std::string_view s)
{
    if (s.empty()) return false;
    for (char c : s) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

}  // namespace

std::optional<ShreqResult> read_shreq_result(std::string_view line)
{
    const auto rest = after_prefix(line, "+SHREQ:");
    if (!rest) return std::nullopt;
    const auto f = split_fields(*rest);
    if (!f || f->size() != 3) return std::nullopt;
    const Field& method = (*f)[0];
    if (!method.quoted || !all_letters(method.text)) return std::nullopt;
    // number alone takes up to nine digits, so 000200 would pass as 200 without this test.
    if ((*f)[1].text.size() > 3) return std::nullopt;
    const auto status = number((*f)[1], 999);
    const auto length = count((*f)[2], kLongestBody);
    if (!status || !length) return std::nullopt;
    return ShreqResult{std::string(method.text), static_cast<int>(*status), *length};
}

std::optional<ShreqSet> read_shreq_set(std::string_view line)
{
    const auto rest = after_prefix(line, "+SHREQ:");
    if (!rest) return std::nullopt;
    const auto f = split_fields(*rest);
    if (!f || f->size() != 2) return std::nullopt;
    const Field& url = (*f)[0];
    const auto type = number((*f)[1], 5);
    // A bare word is refused as the URL; a quoted empty string and a field left out both give an
    // empty url.
    if (!type || !(url.quoted || url.empty())) return std::nullopt;
    return ShreqSet{std::string(url.text), static_cast<int>(*type)};
}

std::optional<std::uint64_t> read_shread(std::string_view line, Blanks blanks)
{
    const auto rest = after_prefix(line, "+SHREAD:");
    if (!rest) return std::nullopt;
    const auto f = split_fields(*rest, blanks);
    if (!f || f->size() != 1) return std::nullopt;
    return count((*f)[0], kLongestBody);
}

}  // namespace talvero::text
