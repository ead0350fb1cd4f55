#pragma once
// The signal answer: +CSQ: <rssi>,<ber> (AT manual 3.2.16). No Qt, no I/O.

#include <optional>
#include <string_view>

namespace talvero::text {

struct Csq {
    int rssi = 0;  // 0 to 31, or 99: not known
    int ber = 0;   // 0 to 7 (RXQUAL), or 99: not known

    bool operator==(const Csq&) const = default;
};

// How much of what is not the module's own form a reader takes.
enum class CsqRules {
    // The module's form: two bare fields of 1 to 9 digits, each at most 99, spaces or tabs
    // around them (what the answers' tooltips read).
    strict,
    // The signal poll's: the text before the first comma and the text after it, each trimmed
    // of Unicode white space, a decimal integer that fits an int with an optional sign and
    // leading zeros. A value the manual has not (-5, 1000) is still a value here: the poll
    // waits for anything but 99.
    lenient,
};

// One line without its line break, beginning "+CSQ:"; nullopt for anything else, a field
// missing or left over, or a value outside what the rules take.
std::optional<Csq> read_csq(std::string_view line, CsqRules rules = CsqRules::strict);

}  // namespace talvero::text
