// +CPIN: what the SIM waits for.

#include "explain/families.h"
#include "explain/words.h"

namespace talvero::explain {

namespace {

using namespace section;

// Matched whole, so "SIM PIN" does not catch "SIM PIN2" and the order of rows is free. The last
// two are unsolicited codes and cite that section.
constexpr NamedRow kCpinCode[] = {
    {"READY", "the SIM waits for no password", cpin},
    {"SIM PIN", "the SIM waits for its PIN", cpin},
    {"SIM PUK", "the SIM waits for its PUK", cpin},
    {"PH_SIM PIN", "waiting for the phone-to-SIM password (anti-theft)", cpin},
    {"PH_SIM PUK", "waiting for the phone-to-SIM PUK (anti-theft)", cpin},
    {"PH_NET PIN", "waiting for the network personalisation password", cpin},
    {"SIM PIN2", "the SIM waits for its PIN2 (asked after +CME ERROR: 17)", cpin},
    {"SIM PUK2", "the SIM waits for its PUK2 (asked after +CME ERROR: 18)", cpin},
    {"NOT READY", "the SIM card is not ready", urc},
    {"NOT INSERTED", "no SIM card is inserted", urc},
};

std::optional<Meaning> read_cpin(std::string_view line)
{
    // Only the outer blanks go; the one inside "SIM PIN" is part of the code.
    const std::string_view code = trim(rest_of(line, "+CPIN:"));
    const NamedRow* row = find(kCpinCode, code);
    // A code outside the table gets no meaning, not a guess.
    if (!row) return std::nullopt;
    Words w("+CPIN: what the SIM waits for");
    w.cite(section::cpin);
    w.fact(text(row->name) + ": " + text(row->words));
    // The row's own source, which for NOT READY and NOT INSERTED is not the AT+CPIN section cited
    // above.
    w.cite(row->source);
    return w.done();
}

constexpr Reader kReaders[] = {{"+CPIN:", read_cpin}};
constexpr NamedTable kNamedTables[] = {{"cpin_code", kCpinCode}};

}  // namespace

// No numeric tables: the codes are words.
const Family family::sim{"sim", kReaders, {}, kNamedTables};

}  // namespace talvero::explain
