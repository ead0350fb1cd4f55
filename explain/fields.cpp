/*
 * Cuts the comma separated text of an answer line into fields and reads single fields as numbers.
 * split_fields checks the whole text as it cuts; number and quoted_hex then each take one field
 * and insist on its quoted flag, so a value written the other way is refused. A failure at any
 * step is nullopt, with no partial result.
 */
#include "explain/fields.h"

namespace talvero::explain {

namespace {

bool is_space(char ch)
{
    return ch == ' ' || ch == '\t';
}

bool printable(char ch)
{
    return ch >= 0x20 && ch <= 0x7E;
}

}  // namespace

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::vector<Field>> split_fields(std::string_view rest)
{
    std::vector<Field> fields;
    std::size_t at = 0;
    for (;;) {
        // Checked before a field is read: exactly kMostFields fields pass, one more refuses the
        // whole line.
        if (fields.size() == kMostFields) return std::nullopt;
        while (at < rest.size() && is_space(rest[at])) ++at;
        Field field;
        if (at < rest.size() && rest[at] == '"') {
            // Commas up to the closing quote belong to the text; there is no escape for a quote.
            const std::size_t close = rest.find('"', at + 1);
            if (close == std::string_view::npos) return std::nullopt;
            field.text = rest.substr(at + 1, close - at - 1);
            field.quoted = true;
            for (char ch : field.text) {
                if (!printable(ch)) return std::nullopt;
            }
            at = close + 1;
            while (at < rest.size() && is_space(rest[at])) ++at;
            if (at < rest.size() && rest[at] != ',') return std::nullopt;
        } else {
            const std::size_t start = at;
            while (at < rest.size() && rest[at] != ',') {
                if (!printable(rest[at]) || rest[at] == '"') return std::nullopt;
                ++at;
            }
            field.text = trim(rest.substr(start, at - start));
        }
        fields.push_back(field);
        // A comma calls for another field, even an empty one: "1," gives two fields, an empty rest
        // gives one.
        if (at == rest.size()) return fields;
        ++at;  // the comma
    }
}

std::optional<long long> number(const Field& field, long long max)
{
    // Nine digits at most, so the sum below cannot overflow.
    if (field.quoted || field.text.empty() || field.text.size() > 9) return std::nullopt;
    long long value = 0;
    for (char ch : field.text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

std::optional<long long> quoted_hex(const Field& field, std::size_t max_digits)
{
    if (!field.quoted || field.text.empty() || field.text.size() > max_digits) return std::nullopt;
    // "1A" gives 1 * 16 + 10 = 26. The caller's max_digits keeps this in range: 15 digits fit a
    // long long.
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

}  // namespace talvero::explain
