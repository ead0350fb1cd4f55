#include "procedures/http_result.h"

#include <charconv>

namespace talvero::procedures {

namespace {

constexpr std::string_view kTag = "+SHREQ:";
constexpr std::uint64_t kMaxLength = std::uint64_t{1} << 31;

std::string_view trim_spaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool all_digits(std::string_view s)
{
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool all_letters(std::string_view s)
{
    if (s.empty()) return false;
    for (char c : s) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

}  // namespace

std::optional<HttpResult> parse_http_result_line(std::string_view line)
{
    if (line.substr(0, kTag.size()) != kTag) return std::nullopt;
    std::string_view rest = line.substr(kTag.size());
    std::string_view fields[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = rest.find(',');
        if (i < 2 && comma == std::string_view::npos) return std::nullopt;
        if (i == 2 && comma != std::string_view::npos) return std::nullopt;  // a fourth field
        fields[i] = trim_spaces(rest.substr(0, comma));
        if (i < 2) rest.remove_prefix(comma + 1);
    }

    HttpResult r;
    const std::string_view method = fields[0];
    if (method.size() < 3 || method.front() != '"' || method.back() != '"') return std::nullopt;
    if (!all_letters(method.substr(1, method.size() - 2))) return std::nullopt;
    r.method = std::string(method.substr(1, method.size() - 2));

    if (!all_digits(fields[1]) || fields[1].size() > 3) return std::nullopt;
    std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), r.status);

    const std::string_view length = fields[2];
    if (!all_digits(length)) return std::nullopt;
    const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), r.length);
    if (ec != std::errc{} || end != length.data() + length.size() || r.length > kMaxLength) {
        return std::nullopt;
    }
    return r;
}

std::optional<HttpResult> HttpResultScanner::feed(std::string_view piece)
{
    std::optional<HttpResult> result;
    lines_.feed(piece, [&](std::string_view line) {
        result = parse_http_result_line(line);
        return result.has_value();
    });
    return result;
}

}  // namespace talvero::procedures
