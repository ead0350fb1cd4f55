/*
 * Splits a recording into lines and recognises the ones that steer its reading: those that end an
 * answer and those that announce raw data.
 */
#include "tools/modem/replay/line_shapes.h"

#include "tools/modem/base/at_text.h"

#include <algorithm>

namespace talvero::sim::detail {

// The views point into text, which must outlive them. "a\r\n\nb\n" gives "a", "" and "b": blank
// lines are kept, but a final newline adds no extra line.
std::vector<std::string_view> file_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string at_line(const std::string& name, std::size_t line, const std::string& what)
{
    return name + ":" + std::to_string(line) + ": " + what;
}

bool is_final_result(std::string_view line)
{
    const std::string_view t = trim(line);
    // Whole words must match exactly, while the prompt and the two error forms match by prefix
    // because more text may follow.
    return t == "OK" || t == "ERROR" || t == "DOWNLOAD" || t.starts_with(">") ||
           t.starts_with("+CME ERROR") || t.starts_with("+CMS ERROR");
}

std::optional<std::size_t> data_announced(std::string_view line)
{
    constexpr std::string_view kHead = "+SHREAD:";
    if (!line.starts_with(kHead)) return std::nullopt;
    const std::string_view n = trim(line.substr(kHead.size()));
    // At most nine digits, so the largest value, 999999999, fits even a 32-bit unsigned long and
    // stoul cannot throw.
    if (n.empty() || !std::all_of(n.begin(), n.end(), is_digit) || n.size() > 9) return std::nullopt;
    return static_cast<std::size_t>(std::stoul(std::string(n)));
}

}  // namespace talvero::sim::detail
