#pragma once
// What both readers of a recording know of its lines: the file's lines, where a message
// points, which lines end an answer and which announce raw data.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvero::sim::detail {

inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Lines of the file with their CR LF or LF taken off.
std::vector<std::string_view> file_lines(std::string_view text);

// "<name>:<line>: <what>", as a ReplayError says it.
std::string at_line(const std::string& name, std::size_t line, const std::string& what);

// A result that ends an answer.
bool is_final_result(std::string_view line);

// "+SHREAD: <n>": n bytes of raw data follow.
std::optional<std::size_t> data_announced(std::string_view line);

}  // namespace talvero::sim::detail
