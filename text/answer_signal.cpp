/*
 * Reads a +CSQ: line into its two numbers under one of two rule sets. The strict path uses
 * split_fields and number; the lenient one cuts at the first comma, trims both sides and uses
 * signed_integer, so it also takes signs and values above 99.
 */
#include "text/answer_signal.h"

#include "text/answer_fields.h"
#include "text/utf8.h"

#include <charconv>
#include <limits>

namespace talvero::text {

namespace {

// A decimal integer with an optional sign and nothing else, that fits an int.
std::optional<int> signed_integer(std::string_view s)
{
    if (s.empty()) return std::nullopt;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    // from_chars takes a minus sign itself, so without this check "--5" would be read as 5.
    for (char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
    }
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    // v is not negative before this, so negating it cannot overflow; testing the range afterwards
    // lets the lowest int through.
    v = negative ? -v : v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

std::optional<Csq> read_csq(std::string_view line, CsqRules rules)
{
    const auto rest = after_prefix(line, "+CSQ:");
    if (!rest) return std::nullopt;
    if (rules == CsqRules::lenient) {
        const std::size_t comma = rest->find(',');
        if (comma == std::string_view::npos) return std::nullopt;
        const auto rssi = signed_integer(trim_unicode_space(rest->substr(0, comma)));
        // A second comma stays in this part and fails the digit check, so "1,2,3" is refused.
        const auto ber = signed_integer(trim_unicode_space(rest->substr(comma + 1)));
        if (!rssi || !ber) return std::nullopt;
        return Csq{*rssi, *ber};
    }
    const auto f = split_fields(*rest);
    if (!f || f->size() != 2) return std::nullopt;
    const auto rssi = number((*f)[0], 99);
    const auto ber = number((*f)[1], 99);
    if (!rssi || !ber) return std::nullopt;
    return Csq{static_cast<int>(*rssi), static_cast<int>(*ber)};
}

}  // namespace talvero::text
