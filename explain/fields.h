#pragma once
// The fields of an answer line after its prefix ("+CSQ:"), as the module writes them:
// separated by commas, each bare (digits, a word) or between double quotes. What counts as a
// field is strict, so that a line cut short or run together with another reads as nothing.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace talvero::explain {

struct Field {
    std::string_view text;  // without the quotes, bare ones trimmed of spaces and tabs
    bool quoted = false;

    bool empty() const { return !quoted && text.empty(); }
};

// More fields than any answer read here has: a longer list is not one of them.
inline constexpr std::size_t kMostFields = 16;

// Splits rest (what follows the prefix) into fields. A quoted field is a double quote, printable
// ASCII without a double quote, and a closing quote, with only spaces or tabs around it; a bare
// one is printable ASCII without a double quote or comma. nullopt for anything else, and for
// more than kMostFields fields. An empty rest gives one empty field.
std::optional<std::vector<Field>> split_fields(std::string_view rest);

// A bare field of 1 to 9 decimal digits (leading zeros allowed) whose value is at most max.
std::optional<long long> number(const Field& field, long long max);

// A field of 1 to max_digits hexadecimal digits, quoted as the manual writes an area code or
// a cell id.
std::optional<long long> quoted_hex(const Field& field, std::size_t max_digits);

// Trimmed of the ASCII spaces and tabs at both ends.
std::string_view trim(std::string_view text);

}  // namespace talvero::explain
