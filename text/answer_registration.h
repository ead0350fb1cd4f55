#pragma once
// The registration answers: +CREG (AT manual 3.2.14), +CGREG (6.2.5) and +CEREG (6.2.7, and
// 3GPP TS 27.007 10.1.22), each in two forms. The answer to the read command (AT+CEREG?):
//   +CEREG: <n>,<stat>[,<location>...]
// and the line the module sends by itself when the state changes (AT+CEREG=<n>, n of 1 or more):
//   +CEREG: <stat>[,<location>...]
// One number then a quoted or empty field (or the end of the line) is the unsolicited form;
// two numbers are the read answer. No Qt, no I/O.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talvero::text {

enum class RegistrationPrefix { creg, cgreg, cereg };

enum class RegistrationForm {
    read_answer,  // +CEREG: <n>,<stat>…, the answer to AT+CEREG? (and AT+CGREG?, AT+CREG?)
    unsolicited,  // +CEREG: <stat>…, sent by the module when the state changes
};

// What a location field holds.
enum class LocationSlot {
    area,          // <lac> (CREG, CGREG) or <tac> (CEREG): 1 to 4 hex digits, quoted
    rac,           // <rac>: 1 to 2 hex digits, quoted
    cell,          // <ci>: 1 to 8 hex digits, quoted
    act,           // <AcT> / <netact>: a number
    cause_type,    // <cause_type>: a number, or empty (the manual writes the field empty)
    reject_cause,  // <reject_cause>: likewise
    active_time,   // <Active-Time> (T3324): a GPRS Timer 2 octet as 8 binary digits, quoted
    periodic,      // <Periodic-TAU> / <Periodic-RAU>: a GPRS Timer 3 octet
    ready,         // <GPRS-READY-timer> (T3314): a GPRS Timer octet
};

// Whose order the location fields follow. The manual puts a <rac> in +CEREG between <tac> and
// <ci>; 3GPP TS 27.007 has none there. The count of fields tells them apart:
//   +CREG   manual   lac,ci,netact                                        (n=2)
//   +CGREG  manual   lac,ci,netact,rac                                    (n=2)
//                    lac,ci,netact,rac,active,periodic,ready              (n=4)
//   +CEREG  manual   tac,rac,ci,AcT                                       (n=2)
//                    tac,rac,ci,AcT,,,active,periodic                     (n=4)
//           27.007   tac,ci,AcT                                           (n=2)
//                    tac,ci,AcT,cause_type,reject_cause                   (n=3)
//                    tac,ci,AcT,[cause_type],[reject_cause],active,periodic (n=4, 5)
enum class LocationLayout { manual, ts27007 };

struct HexCode {
    std::uint32_t value = 0;
    std::string digits;  // as the module wrote them, leading zeros and case kept

    bool operator==(const HexCode&) const = default;
};

struct Registration {
    RegistrationPrefix prefix = RegistrationPrefix::cereg;
    RegistrationForm form = RegistrationForm::read_answer;
    std::optional<int> n;  // the read answer's <n>, 0 to 99; none in the unsolicited form
    int stat = 0;          // 0 to 99: the manual's tables give 0 to 5

    // The location fields, if any: their slots in the line's order, and what each held. A
    // field left empty (the manual allows it in +CEREG, and for the timers and causes) is none.
    LocationLayout layout = LocationLayout::manual;
    std::span<const LocationSlot> slots;
    std::optional<HexCode> area;
    std::optional<HexCode> rac;
    std::optional<HexCode> cell;
    std::optional<int> act;                                    // 0 to 99
    std::optional<int> cause_type;                             // 0 to 255
    std::optional<int> reject_cause;                           // 0 to 255
    std::optional<std::uint8_t> active_time, periodic, ready;  // the timer octets
};

// One line without its line break, beginning "+CREG:", "+CGREG:" or "+CEREG:" (no blank before
// it; spaces and tabs around the fields are taken). nullopt for any other line, and for a field
// missing, left over, malformed or out of the ranges above.
std::optional<Registration> read_registration(std::string_view line);

}  // namespace talvero::text
