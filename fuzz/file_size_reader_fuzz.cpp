// read_cfsgfis against a checker written apart from it: the line is "+CFSGFIS:", blanks
// (spaces, tabs), one or more decimal digits, blanks; the size is their value, which must be
// at most 2^31 (compared as text, so no number overflows on the way).

#include "fuzz/fuzz_check.h"
#include "text/answer_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

using namespace talvero;

namespace {

std::optional<std::uint64_t> expected(std::string_view line)
{
    if (line.substr(0, 9) != "+CFSGFIS:") return std::nullopt;
    std::string_view s = line.substr(9);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    constexpr std::string_view limit = "2147483648";
    if (s.size() > limit.size() || (s.size() == limit.size() && s > limit)) return std::nullopt;
    return std::stoull(std::string(s));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto got = text::read_cfsgfis(line);
    const auto want = expected(line);
    if (got != want) {
        fuzz::print_escaped("line", line);
        std::fprintf(stderr, "  read: %s, checker: %s\n", got ? std::to_string(*got).c_str() : "nothing",
                     want ? std::to_string(*want).c_str() : "nothing");
        fuzz::fail("read_cfsgfis disagrees with the checker");
    }
    return 0;
}
