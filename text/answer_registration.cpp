/*
 * Reads the network registration lines into a Registration, driven by tables of field orders.
 * read_registration picks the Kind by prefix, splits the fields, judges from the second one
 * whether the line is a read answer or unsolicited, and hands what follows <stat> to
 * read_location. That picks a Layout by field count and converts each field according to its slot.
 * One bad field refuses the whole line.
 */
#include "text/answer_registration.h"

#include "text/answer_fields.h"

#include <vector>

namespace talvero::text {

namespace {

using S = LocationSlot;

struct Layout {
    // Views one of the constexpr arrays below. They have static storage, so the span copied into a
    // Registration stays valid after the call.
    std::span<const LocationSlot> slots;
    LocationLayout whose;
};

constexpr S kCreg[] = {S::area, S::cell, S::act};
constexpr Layout kCregLayouts[] = {{kCreg, LocationLayout::manual}};

constexpr S kCgreg[] = {S::area, S::cell, S::act, S::rac};
constexpr S kCgregTimers[] = {S::area, S::cell, S::act, S::rac, S::active_time, S::periodic, S::ready};
constexpr Layout kCgregLayouts[] = {{kCgreg, LocationLayout::manual}, {kCgregTimers, LocationLayout::manual}};

constexpr S kCereg[] = {S::area, S::rac, S::cell, S::act};
constexpr S kCeregTimers[] = {S::area,       S::rac,          S::cell,        S::act,
                              S::cause_type, S::reject_cause, S::active_time, S::periodic};
constexpr S kCereg27007[] = {S::area, S::cell, S::act};
constexpr S kCereg27007Causes[] = {S::area, S::cell, S::act, S::cause_type, S::reject_cause};
constexpr S kCereg27007Timers[] = {S::area,         S::cell,        S::act,     S::cause_type,
                                   S::reject_cause, S::active_time, S::periodic};
// The field count alone selects a layout, so no two of one kind may be equally long: here they
// have 4, 8, 3, 5 and 7 slots.
constexpr Layout kCeregLayouts[] = {
    {kCereg, LocationLayout::manual},
    {kCeregTimers, LocationLayout::manual},
    {kCereg27007, LocationLayout::ts27007},
    {kCereg27007Causes, LocationLayout::ts27007},
    {kCereg27007Timers, LocationLayout::ts27007},
};

struct Kind {
    std::string_view prefix;
    RegistrationPrefix which;
    bool fields_may_be_empty;  // the manual writes them [<tac>]: a field may be left empty
    std::span<const Layout> layouts;
};

constexpr Kind kKinds[] = {
    {"+CREG:", RegistrationPrefix::creg, false, kCregLayouts},
    {"+CGREG:", RegistrationPrefix::cgreg, false, kCgregLayouts},
    {"+CEREG:", RegistrationPrefix::cereg, true, kCeregLayouts},
};

// A timer as 3GPP TS 24.008 codes it in one octet, written as eight binary digits.
std::optional<std::uint8_t> timer_octet(const Field& f)
{
    // Exactly eight digits keep bits within 0 to 255, so the narrowing cast loses nothing:
    // "00100010" gives 34.
    if (!f.quoted || f.text.size() != 8) return std::nullopt;
    unsigned bits = 0;
    for (char ch : f.text) {
        if (ch != '0' && ch != '1') return std::nullopt;
        bits = bits * 2 + static_cast<unsigned>(ch - '0');
    }
    return static_cast<std::uint8_t>(bits);
}

std::optional<HexCode> hex(const Field& f, std::size_t max_digits)
{
    const auto v = quoted_hex(f, max_digits);
    if (!v) return std::nullopt;
    // The callers allow at most 8 hex digits, which fit 32 bits. The digits are copied because the
    // field only views the line.
    return HexCode{static_cast<std::uint32_t>(*v), std::string(f.text)};
}

// Returns false at the first field that does not fit, with r perhaps partly filled, so the caller
// must then discard r.
bool read_location(const Kind& kind, std::span<const Field> loc, Registration& r)
{
    // A line that ends after <stat> is complete; r.slots stays empty.
    if (loc.empty()) return true;
    const Layout* layout = nullptr;
    for (const Layout& l : kind.layouts) {
        if (l.slots.size() == loc.size()) layout = &l;
    }
    if (!layout) return false;
    r.layout = layout->whose;
    r.slots = layout->slots;
    for (std::size_t i = 0; i < loc.size(); ++i) {
        const Field& f = loc[i];
        const S slot = layout->slots[i];
        // These slots may be empty under any prefix, the others only where the kind allows it. A
        // quoted "" does not count as empty: it goes on to its converter, which refuses it.
        const bool always_optional = slot == S::cause_type || slot == S::reject_cause ||
                                     slot == S::active_time || slot == S::periodic || slot == S::ready;
        if (f.empty()) {
            if (always_optional || kind.fields_may_be_empty) continue;
            return false;
        }
        switch (slot) {
        case S::area:
            // The result is stored and tested in one step, here and in the timer cases below.
            if (!(r.area = hex(f, 4))) return false;
            break;
        case S::rac:
            if (!(r.rac = hex(f, 2))) return false;
            break;
        case S::cell:
            if (!(r.cell = hex(f, 8))) return false;
            break;
        case S::act: {
            const auto v = number(f, 99);
            if (!v) return false;
            r.act = static_cast<int>(*v);
            break;
        }
        case S::cause_type:
        case S::reject_cause: {
            const auto v = number(f, 255);
            if (!v) return false;
            (slot == S::cause_type ? r.cause_type : r.reject_cause) = static_cast<int>(*v);
            break;
        }
        case S::active_time:
            if (!(r.active_time = timer_octet(f))) return false;
            break;
        case S::periodic:
            if (!(r.periodic = timer_octet(f))) return false;
            break;
        case S::ready:
            if (!(r.ready = timer_octet(f))) return false;
            break;
        }
    }
    return true;
}

}  // namespace

std::optional<Registration> read_registration(std::string_view line)
{
    for (const Kind& kind : kKinds) {
        const auto rest = after_prefix(line, kind.prefix);
        if (!rest) continue;
        const auto f = split_fields(*rest);
        if (!f) return std::nullopt;
        Registration r;
        r.prefix = kind.which;
        // The read answer starts <n>,<stat>; the unsolicited line <stat>, then a quoted or
        // empty location field if any.
        std::size_t at = 0;
        // "1,5" is a read answer with n 1 and stat 5. In 1,"00A1","01B2",7 the second field is
        // quoted, number refuses it, and the line is unsolicited with stat 1. A bare word in
        // second place also comes out as unsolicited, and read_location then refuses it.
        if (f->size() >= 2 && number((*f)[1], 99)) {
            const auto n = number((*f)[0], 99);
            if (!n) return std::nullopt;
            r.form = RegistrationForm::read_answer;
            r.n = static_cast<int>(*n);
            at = 1;
        } else {
            r.form = RegistrationForm::unsolicited;
        }
        // The index is in range: split_fields returns at least one field, and at is 1 only when
        // there are two or more.
        const auto stat = number((*f)[at], 99);
        if (!stat) return std::nullopt;
        r.stat = static_cast<int>(*stat);
        // When <stat> is the last field the subspan is empty, which read_location accepts.
        if (!read_location(kind, std::span<const Field>(*f).subspan(at + 1), r)) return std::nullopt;
        return r;
    }
    return std::nullopt;
}

}  // namespace talvero::text
