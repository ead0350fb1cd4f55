/*
 * Exact whole-string searches over a list of log lines, where the yes-or-no check rests on the
 * index search.
 */
#include "tests/support/lines.h"

#include <algorithm>

namespace talvero::test {

bool contains_line(const std::vector<std::string>& lines, const std::string& line)
{
    return index_of(lines, line) >= 0;
}

std::size_t count_lines(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

long index_of(const std::vector<std::string>& lines, const std::string& line, std::size_t from)
{
    // A from at or past the end skips the loop and gives -1, so a search may resume at the last
    // hit plus one.
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i] == line) return static_cast<long>(i);
    }
    return -1;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

}  // namespace talvero::test
