#pragma once
// The packet data contexts: +CGACT: <cid>,<state> (AT manual 6.2.3, one line per defined
// context), the app network's +CNACT: <pdpidx>,<statusx>,"<address>" (7.2.1, always four lines)
// and its report +APP PDP: <pdpidx>,<ACTIVE|DEACTIVE> (7.2.1, 22.3). No Qt, no I/O.

#include <optional>
#include <string>
#include <string_view>

namespace talvero::text {

// How closely a line must follow the module's own text.
enum class Spacing {
    any,         // spaces and tabs around the fields, none needed after the colon
    as_written,  // exactly as the module writes it: one space after the colon, no blanks around
                 // the fields, numbers without leading zeros
};

struct Cgact {
    int cid = 0;    // 1 to 15
    int state = 0;  // 0 deactivated, 1 activated

    bool operator==(const Cgact&) const = default;
};

// "+CGACT: <cid>,<state>"; nullopt for anything else.
std::optional<Cgact> read_cgact(std::string_view line);

struct Cnact {
    int index = 0;                       // <pdpidx>, 0 to 3
    int status = 0;                      // <statusx>: 0 deactivated, 1 active, 2 in operation
    std::optional<std::string> address;  // dotted IPv4, quoted in the line; "0.0.0.0" when none

    bool operator==(const Cnact&) const = default;
};

enum class CnactReading {
    // The whole line: "+CNACT: <pdpidx>,<statusx>,"<address>"", the address a dotted IPv4.
    whole_line,
    // Only its first two fields, as written ("+CNACT: 0,1", one digit each), and what follows a
    // comma after them not looked at: the HTTP sequence asks only whether context 0 is active.
    context_and_status,
};

std::optional<Cnact> read_cnact(std::string_view line, CnactReading reading = CnactReading::whole_line);

struct AppPdp {
    int index = 0;  // <pdpidx>, 0 to 3
    bool active = false;

    bool operator==(const AppPdp&) const = default;
};

// "+APP PDP: <pdpidx>,ACTIVE" or "…,DEACTIVE", the word in capitals, bare.
std::optional<AppPdp> read_app_pdp(std::string_view line, Spacing spacing = Spacing::any);

}  // namespace talvero::text
