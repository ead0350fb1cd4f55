/*
 * Reads the file size from a +CFSGFIS: line, refusing all but a single bare decimal field within
 * kLargestFile.
 */
#include "text/answer_files.h"

#include "text/answer_fields.h"

namespace talvero::text {

std::optional<std::uint64_t> read_cfsgfis(std::string_view line)
{
    const auto rest = after_prefix(line, "+CFSGFIS:");
    if (!rest) return std::nullopt;
    const auto f = split_fields(*rest);
    if (!f || f->size() != 1) return std::nullopt;
    return count((*f)[0], kLargestFile);
}

}  // namespace talvero::text
