#include "procedures/text_checks.h"

#include "text/utf8.h"

#include <charconv>
#include <limits>
#include <cstdio>

namespace talvero::procedures {

namespace {

// A decimal integer with an optional sign and nothing else; false when out of range.
bool parse_integer(std::string_view s, int& value)
{
    if (s.empty()) return false;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return false;
    }
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return false;
    v = negative ? -v : v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

int read_signal_value(std::string_view text)
{
    constexpr std::string_view tag = "+CSQ:";
    std::size_t pos = text.rfind(tag);
    while (pos != std::string_view::npos) {
        std::string_view rest = text.substr(pos + tag.size());
        rest = rest.substr(0, rest.find_first_of("\r\n"));
        const std::size_t comma = rest.find(',');
        int rssi = 0;
        int ber = 0;
        // An answer still on its way (no comma yet, or no error-rate digits) does not
        // count: its first digits alone would give a value the module never reported.
        if (comma != std::string_view::npos &&
            parse_integer(text::trim_unicode_space(rest.substr(0, comma)), rssi) &&
            parse_integer(text::trim_unicode_space(rest.substr(comma + 1)), ber)) {
            return rssi;
        }
        if (pos == 0) break;
        pos = text.rfind(tag, pos - 1);
    }
    return 99;
}

std::optional<std::string> quoted_parameter_problem(std::string_view text, std::string_view what)
{
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '"') {
            return "The " + std::string(what) + " must not contain a double quote (\").";
        }
        if (b < 0x20 || b == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", b);
            return "The " + std::string(what) + " must not contain the control character " + code + ".";
        }
    }
    return std::nullopt;
}

}  // namespace talvero::procedures
