#pragma once
// The fields of a module's answer line after its prefix ("+CSQ:"), as the module writes them:
// separated by commas, each bare (digits, a word) or between double quotes. What counts as a
// field is strict, so that a line cut short or run together with another reads as nothing.
// The answers' readers (text/answer_*.h) stand on this; so does explain/.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace talvero::text {

struct Field {
    std::string_view text;  // without the quotes, bare ones trimmed of spaces and tabs
    bool quoted = false;

    bool empty() const { return !quoted && text.empty(); }
};

// More fields than any answer read here has: a longer list is not one of them.
inline constexpr std::size_t kMostFields = 16;

// What may stand around a field besides it: the module writes nothing there (one space after
// the colon); a person typing, or another firmware, may add spaces or tabs.
enum class Blanks {
    spaces_and_tabs,
    spaces,
};

// Splits rest (what follows the prefix) into fields. A quoted field is a double quote, printable
// ASCII without a double quote, and a closing quote, with only blanks around it; a bare one is
// printable ASCII (or blanks) without a double quote or comma, trimmed of blanks. nullopt for
// anything else, and for more than kMostFields fields. An empty rest gives one empty field.
std::optional<std::vector<Field>> split_fields(std::string_view rest,
                                               Blanks blanks = Blanks::spaces_and_tabs);

// A bare field of 1 to 9 decimal digits (leading zeros allowed) whose value is at most max.
std::optional<long long> number(const Field& field, long long max);

// A bare field of decimal digits, as many leading zeros as come, whose value is at most max
// (at most 2^32): for counts and lengths, which the module may give up to 2^31.
std::optional<unsigned long long> count(const Field& field, unsigned long long max);

// A field of 1 to max_digits hexadecimal digits, quoted as the manual writes an area code or
// a cell id.
std::optional<long long> quoted_hex(const Field& field, std::size_t max_digits);

// Trimmed of the ASCII spaces and tabs at both ends.
std::string_view trim(std::string_view text);

// What follows prefix when line begins with it, else nullopt.
std::optional<std::string_view> after_prefix(std::string_view line, std::string_view prefix);

}  // namespace talvero::text
