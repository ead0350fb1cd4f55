/*
 * Cuts the text after an answer's prefix into comma-separated fields and turns single fields into
 * numbers. A reader calls after_prefix, gives the rest to split_fields, checks how many fields
 * came back and converts them with number, count or quoted_hex. Malformed text gives an empty
 * optional. The fields are views into the caller's line, so that line must outlive them.
 */
#include "text/answer_fields.h"

namespace talvero::text {

namespace {

bool is_blank(char ch, Blanks blanks)
{
    return ch == ' ' || (ch == '\t' && blanks == Blanks::spaces_and_tabs);
}

bool printable(char ch)
{
    return ch >= 0x20 && ch <= 0x7E;
}

std::string_view trim_blanks(std::string_view text, Blanks blanks)
{
    while (!text.empty() && is_blank(text.front(), blanks)) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back(), blanks)) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string_view trim(std::string_view text)
{
    return trim_blanks(text, Blanks::spaces_and_tabs);
}

std::optional<std::string_view> after_prefix(std::string_view line, std::string_view prefix)
{
    // substr stops at the end of the line, so a line shorter than the prefix just compares
    // unequal.
    if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
    return line.substr(prefix.size());
}

std::optional<std::vector<Field>> split_fields(std::string_view rest, Blanks blanks)
{
    std::vector<Field> fields;
    std::size_t at = 0;
    for (;;) {
        // Tested before each field is read, so a comma after the sixteenth field is refused even
        // when nothing follows it.
        if (fields.size() == kMostFields) return std::nullopt;
        while (at < rest.size() && is_blank(rest[at], blanks)) ++at;
        Field field;
        if (at < rest.size() && rest[at] == '"') {
            const std::size_t close = rest.find('"', at + 1);
            if (close == std::string_view::npos) return std::nullopt;
            field.text = rest.substr(at + 1, close - at - 1);
            field.quoted = true;
            for (char ch : field.text) {
                if (!printable(ch)) return std::nullopt;
            }
            at = close + 1;
            while (at < rest.size() && is_blank(rest[at], blanks)) ++at;
            // After the closing quote only a comma or the end may come: "ab"c is refused.
            if (at < rest.size() && rest[at] != ',') return std::nullopt;
        } else {
            const std::size_t start = at;
            while (at < rest.size() && rest[at] != ',') {
                // A tab is not printable, so it passes only as a blank, when blanks allows tabs.
                const bool taken = (printable(rest[at]) && rest[at] != '"') || is_blank(rest[at], blanks);
                if (!taken) return std::nullopt;
                ++at;
            }
            field.text = trim_blanks(rest.substr(start, at - start), blanks);
        }
        fields.push_back(field);
        // Tested before the comma is skipped, so "1," goes round once more and ends with a second,
        // empty field.
        if (at == rest.size()) return fields;
        ++at;  // the comma
    }
}

std::optional<long long> number(const Field& field, long long max)
{
    // Nine digits give at most 999999999, so the sum below cannot overflow whatever max is.
    if (field.quoted || field.text.empty() || field.text.size() > 9) return std::nullopt;
    long long value = 0;
    for (char ch : field.text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

std::optional<unsigned long long> count(const Field& field, unsigned long long max)
{
    if (field.quoted || field.text.empty()) return std::nullopt;
    unsigned long long value = 0;
    for (char ch : field.text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long long>(ch - '0');
        // Leading zeros keep value at 0, which is why the field's length needs no limit.
        if (value > max) return std::nullopt;  // before it could overflow
    }
    return value;
}

std::optional<long long> quoted_hex(const Field& field, std::size_t max_digits)
{
    // The digit limit also guards the arithmetic: up to 15 digits fit a long long, so max_digits
    // must not exceed that. "1A2" gives 418.
    if (!field.quoted || field.text.empty() || field.text.size() > max_digits) return std::nullopt;
    long long value = 0;
    for (char ch : field.text) {
        int digit = 0;
        if (ch >= '0' && ch <= '9') {
            digit = ch - '0';
        } else if (ch >= 'A' && ch <= 'F') {
            digit = ch - 'A' + 10;
        } else if (ch >= 'a' && ch <= 'f') {
            digit = ch - 'a' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace talvero::text
