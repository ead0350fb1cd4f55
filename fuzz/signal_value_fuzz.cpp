// read_signal_value against a checker written apart from it: the value is 99 when no
// "+CSQ:" in the text starts a complete answer, and otherwise the signal field of the
// last complete one. An answer is complete when the rest of its line (up to CR or LF)
// holds a comma, the field before the first comma, trimmed of Unicode white space, is a
// decimal integer that fits an int (optional sign, leading zeros allowed), and so is the
// field after it.

#include "fuzz/fuzz_check.h"
#include "text/utf8.h"
#include "procedures/text_checks.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

using namespace talvero;

namespace {

std::optional<int> decimal(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    // Magnitude up to 2^31, enough for INT_MIN; anything larger is out of range.
    constexpr long long limit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    for (const char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
        magnitude = magnitude * 10 + (ch - '0');
        if (magnitude > limit) return std::nullopt;
    }
    if (!negative && magnitude == limit) return std::nullopt;
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// The signal field of the answer starting at text[at] (just after "+CSQ:"), if complete.
std::optional<int> answer_at(std::string_view text, std::size_t at)
{
    std::string_view line = text.substr(at);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\r' || line[i] == '\n') {
            line = line.substr(0, i);
            break;
        }
    }
    std::size_t comma = 0;
    while (comma < line.size() && line[comma] != ',') ++comma;
    if (comma == line.size()) return std::nullopt;
    const auto rssi = decimal(text::trim_unicode_space(line.substr(0, comma)));
    const auto ber = decimal(text::trim_unicode_space(line.substr(comma + 1)));
    if (!rssi || !ber) return std::nullopt;
    return rssi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int value = procedures::read_signal_value(text);

    constexpr std::string_view tag = "+CSQ:";
    std::optional<int> last;
    bool value_seen = false;  // some complete answer carries the value returned
    for (std::size_t i = 0; i + tag.size() <= text.size(); ++i) {
        if (text.compare(i, tag.size(), tag) != 0) continue;
        if (const auto rssi = answer_at(text, i + tag.size())) {
            last = rssi;
            value_seen = value_seen || *rssi == value;
        }
    }

    if (value != 99 && !value_seen) {
        fuzz::print_escaped("text", text);
        std::fprintf(stderr, "  value %d\n", value);
        fuzz::fail("a value other than 99 that no complete answer in the text carries");
    }
    const int expected = last.value_or(99);
    if (value != expected) {
        fuzz::print_escaped("text", text);
        std::fprintf(stderr, "  value %d, the last complete answer gives %d\n", value, expected);
        fuzz::fail("the value is not the last complete answer's");
    }
    return 0;
}
