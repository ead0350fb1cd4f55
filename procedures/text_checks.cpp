#include "procedures/text_checks.h"

#include "text/answer_signal.h"

#include <cstdio>

namespace talvero::procedures {

int read_signal_value(std::string_view text)
{
    // The poll's own rules (text::CsqRules::lenient); this layer only finds the answers in
    // the text the poll collected, wherever "+CSQ:" stands, and cuts each at its line break.
    constexpr std::string_view tag = "+CSQ:";
    std::size_t pos = text.rfind(tag);
    while (pos != std::string_view::npos) {
        std::string_view line = text.substr(pos);
        line = line.substr(0, line.find_first_of("\r\n"));
        // An answer still on its way (no comma yet, or no error-rate digits) does not
        // count: its first digits alone would give a value the module never reported.
        if (const auto csq = text::read_csq(line, text::CsqRules::lenient)) return csq->rssi;
        if (pos == 0) break;
        pos = text.rfind(tag, pos - 1);
    }
    return 99;
}

std::optional<std::string> quoted_parameter_problem(std::string_view text, std::string_view what)
{
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '"') {
            return "The " + std::string(what) + " must not contain a double quote (\").";
        }
        if (b < 0x20 || b == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", b);
            return "The " + std::string(what) + " must not contain the control character " + code + ".";
        }
    }
    return std::nullopt;
}

}  // namespace talvero::procedures
