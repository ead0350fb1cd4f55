#pragma once
// The module's file system: +CFSGFIS: <n>, a file's size (AT manual 9.2.5), the answer to
// AT+CFSGFIS=<index>,"<file name>". No Qt, no I/O.

#include <cstdint>
#include <optional>
#include <string_view>

namespace talvero::text {

// The most a file's size is taken to be: far more than the module's flash holds.
inline constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 31;

// "+CFSGFIS: <n>": one field of decimal digits (leading zeros taken) of at most kLargestFile,
// spaces or tabs around it; nullopt for anything else.
std::optional<std::uint64_t> read_cfsgfis(std::string_view line);

}  // namespace talvero::text
