/*
 * Readers for three kinds of answer line about the module's network contexts. Each strips its
 * prefix, checks the fields and their ranges, and returns nullopt at the first mismatch, so a
 * caller gets a complete value or none. The two helpers check single characters and IPv4 text
 * without any conversion that could overflow.
 */
#include "text/answer_contexts.h"

#include "text/answer_fields.h"

namespace talvero::text {

namespace {

bool is_ipv4(std::string_view s)
{
    int parts = 0;
    for (;;) {
        std::size_t digits = 0;
        int value = 0;
        // Takes three digits at most, so value stays below 1000. In "1234" the 4 is left over and
        // fails the dot check below.
        while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9' && digits < 3) {
            value = value * 10 + (s[digits] - '0');
            ++digits;
        }
        if (digits == 0 || value > 255) return false;
        ++parts;
        s.remove_prefix(digits);
        if (s.empty()) return parts == 4;
        // A dot after the fourth part is refused here; one after an earlier part needs digits
        // next, or the next round ends with digits == 0.
        if (s.front() != '.' || parts == 4) return false;
        s.remove_prefix(1);
    }
}

std::optional<int> digit(char ch, int max)
{
    if (ch < '0' || ch > '0' + max) return std::nullopt;
    return ch - '0';
}

}  // namespace

std::optional<Cgact> read_cgact(std::string_view line)
{
    const auto rest = after_prefix(line, "+CGACT:");
    if (!rest) return std::nullopt;
    const auto f = split_fields(*rest);
    if (!f || f->size() != 2) return std::nullopt;
    const auto cid = number((*f)[0], 15);
    const auto state = number((*f)[1], 1);
    // The limit passed to number is only an upper one, so context 0 is refused here.
    if (!cid || *cid == 0 || !state) return std::nullopt;
    return Cgact{static_cast<int>(*cid), static_cast<int>(*state)};
}

std::optional<Cnact> read_cnact(std::string_view line, CnactReading reading)
{
    if (reading == CnactReading::context_and_status) {
        const auto rest = after_prefix(line, "+CNACT: ");
        if (!rest || rest->size() < 3 || (*rest)[1] != ',') return std::nullopt;
        if (rest->size() > 3 && (*rest)[3] != ',') return std::nullopt;
        const auto index = digit((*rest)[0], 3);
        const auto status = digit((*rest)[2], 2);
        if (!index || !status) return std::nullopt;
        return Cnact{*index, *status, std::nullopt};
    }
    const auto rest = after_prefix(line, "+CNACT:");
    if (!rest) return std::nullopt;
    const auto f = split_fields(*rest);
    if (!f || f->size() != 3) return std::nullopt;
    const auto index = number((*f)[0], 3);
    const auto status = number((*f)[1], 2);
    const Field& address = (*f)[2];
    // The address must be quoted and well formed whatever the status is.
    if (!index || !status || !address.quoted || !is_ipv4(address.text)) return std::nullopt;
    return Cnact{static_cast<int>(*index), static_cast<int>(*status), std::string(address.text)};
}

std::optional<AppPdp> read_app_pdp(std::string_view line, Spacing spacing)
{
    constexpr std::string_view kPrefix = "+APP PDP:";
    const auto rest = after_prefix(line, kPrefix);
    if (!rest) return std::nullopt;
    const auto f = split_fields(*rest);
    if (!f || f->size() != 2 || (*f)[1].quoted) return std::nullopt;
    const auto index = number((*f)[0], 3);
    const std::string_view word = (*f)[1].text;
    if (!index || (word != "ACTIVE" && word != "DEACTIVE")) return std::nullopt;
    const AppPdp pdp{static_cast<int>(*index), word == "ACTIVE"};
    if (spacing == Spacing::as_written) {
        // The module's own text has one way to write what was read: anything else is not it.
        std::string own(kPrefix);
        own += ' ';
        own += std::to_string(pdp.index);
        own += ',';
        own += word;
        // Comparing with the rebuilt line catches differences in spacing that the field checks may
        // let through, such as a blank after the comma.
        if (line != own) return std::nullopt;
    }
    return pdp;
}

}  // namespace talvero::text
