#pragma once
// Looking for a line among the log's lines.

#include <cstddef>
#include <string>
#include <vector>

namespace talvero::test {

bool contains_line(const std::vector<std::string>& lines, const std::string& line);
std::size_t count_lines(const std::vector<std::string>& lines, const std::string& line);
// Index of the first line equal to line at or after from, or -1.
long index_of(const std::vector<std::string>& lines, const std::string& line, std::size_t from = 0);
// The lines one to a line, for a failed check's message.
std::string joined(const std::vector<std::string>& lines);

}  // namespace talvero::test
