#pragma once
// What the answer families share in writing a meaning: its facts, its sources each once, and
// numbers, times and durations as people read them.

#include "explain/answer.h"
#include "explain/fields.h"
#include "explain/tables.h"
#include "text/answer_clock.h"

#include <string>
#include <string_view>

namespace talvero::explain {

// Gathers a meaning: its facts, and each source once.
class Words {
public:
    explicit Words(std::string_view title) { meaning_.title = std::string(title); }

    void fact(std::string text) { meaning_.facts.push_back(std::move(text)); }
    void cite(const Source& source);
    // "<label>: <the row's words> (<name> <value>)", the row's source cited.
    void fact(std::string_view label, const Row& row, std::string_view name, long long value);
    Meaning done() { return std::move(meaning_); }

private:
    Meaning meaning_;
};

inline std::string text(std::string_view s)
{
    return std::string(s);
}

inline std::string num(long long v)
{
    return std::to_string(v);
}

// A signed number as printed for people, with a real minus sign.
std::string signed_num(long long v);
std::string two_digits(long long v);
// "4 minutes", "70 hours", "18 minutes", "6 seconds".
std::string duration(long long seconds);
// "2021-04-13 02:21:50".
std::string date_time(const text::DateTime& t);
// "UTC−05:00 (−20 quarters of an hour)".
std::string zone_words(long long quarters);

// What follows the prefix the registry matched.
inline std::string_view rest_of(std::string_view line, std::string_view prefix)
{
    return line.substr(prefix.size());
}

}  // namespace talvero::explain
