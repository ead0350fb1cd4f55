// +CME ERROR: the manual's text for a code, and the code for a text.

#include "explain/families.h"
#include "explain/words.h"

#include <algorithm>

namespace talvero::explain {

namespace {

using namespace section;

// The manual's table as printed, its capitals and its two "unknown"s included.
constexpr Row kCmeError[] = {
    {0, 0, "phone failure", cme},
    {1, 1, "no connection to phone", cme},
    {2, 2, "phone-adaptor link reserved", cme},
    {3, 3, "operation not allowed", cme},
    {4, 4, "operation not supported", cme},
    {5, 5, "PH-SIM PIN required", cme},
    {6, 6, "PH-FSIM PIN required", cme},
    {7, 7, "PH-FSIM PUK required", cme},
    {10, 10, "SIM not inserted", cme},
    {11, 11, "SIM PIN required", cme},
    {12, 12, "SIM PUK required", cme},
    {13, 13, "SIM failure", cme},
    {14, 14, "SIM busy", cme},
    {15, 15, "SIM wrong", cme},
    {16, 16, "incorrect password", cme},
    {17, 17, "SIM PIN2 required", cme},
    {18, 18, "SIM PUK2 required", cme},
    {20, 20, "memory full", cme},
    {21, 21, "invalid index", cme},
    {22, 22, "not found", cme},
    {23, 23, "memory failure", cme},
    {24, 24, "text string too long", cme},
    {25, 25, "invalid characters in text string", cme},
    {26, 26, "dial string too long", cme},
    {27, 27, "invalid characters in dial string", cme},
    {30, 30, "no network service", cme},
    {31, 31, "network timeout", cme},
    {32, 32, "network not allowed - emergency call only", cme},
    {40, 40, "network personalisation PIN required", cme},
    {41, 41, "network personalisation PUK required", cme},
    {42, 42, "network subset personalisation PIN required", cme},
    {43, 43, "network subset personalisation PUK required", cme},
    {44, 44, "service provider personalisation PIN required", cme},
    {45, 45, "service provider personalisation PUK required", cme},
    {46, 46, "corporate personalisation PIN required", cme},
    {47, 47, "corporate personalisation PUK required", cme},
    {99, 99, "resource limitation", cme},
    {100, 100, "unknown", cme},
    {103, 103, "Illegal MS", cme},
    {106, 106, "Illegal ME", cme},
    {107, 107, "GPRS services not allowed", cme},
    {111, 111, "PLMN not allowed", cme},
    {112, 112, "Location area not allowed", cme},
    {113, 113, "Roaming not allowed in this location area", cme},
    {132, 132, "service option not supported", cme},
    {133, 133, "requested service option not subscribed", cme},
    {134, 134, "service option temporarily out of order", cme},
    {148, 148, "unspecified GPRS error", cme},
    {149, 149, "PDP authentication failure", cme},
    {150, 150, "invalid mobile class", cme},
    {160, 160, "DNS resolve failed", cme},
    {161, 161, "Socket open failed", cme},
    {171, 171, "MMS task is busy now", cme},
    {172, 172, "The MMS data is oversize", cme},
    {173, 173, "The operation is overtime", cme},
    {174, 174, "There is no MMS receiver", cme},
    {175, 175, "The storage for address is full", cme},
    {176, 176, "Not find the address", cme},
    {177, 177, "The connection to network is failed", cme},
    {178, 178, "Failed to read push message", cme},
    {179, 179, "This is not a push message", cme},
    {180, 180, "gprs is not attached", cme},
    {181, 181, "tcpip stack is busy", cme},
    {182, 182, "The MMS storage is full", cme},
    {183, 183, "The box is empty", cme},
    {184, 184, "failed to save MMS", cme},
    {185, 185, "It is in edit mode", cme},
    {186, 186, "It is not in edit mode", cme},
    {187, 187, "No content in the buffer", cme},
    {188, 188, "Not find the file", cme},
    {189, 189, "Failed to receive MMS", cme},
    {190, 190, "Failed to read MMS", cme},
    {191, 191, "Not M-Notification.ind", cme},
    {192, 192, "The MMS inclosure is full", cme},
    {193, 193, "Unknown", cme},
    {600, 600, "No Error", cme},
    {601, 601, "Unrecognized Command", cme},
    {602, 602, "Return Value Error", cme},
    {603, 603, "Syntax Error", cme},
    {604, 604, "Unspecified Error", cme},
    {605, 605, "Data Transfer Already", cme},
    {606, 606, "Action Already", cme},
    {607, 607, "Not At Cmd", cme},
    {608, 608, "Multi Cmd too long", cme},
    {609, 609, "Abort Cops", cme},
    {610, 610, "No Call Disc", cme},
    {611, 611, "BT SAP Undefined", cme},
    {612, 612, "BT SAP Not Accessible", cme},
    {613, 613, "BT SAP Card Removed", cme},
    {614, 614, "AT Not Allowed By Customer", cme},
    {753, 753, "missing required cmd parameter", cme},
    {754, 754, "invalid SIM command", cme},
    {755, 755, "invalid File Id", cme},
    {756, 756, "missing required P1/2/3 parameter", cme},
    {757, 757, "invalid P1/2/3 parameter", cme},
    {758, 758, "missing required command data", cme},
    {759, 759, "invalid characters in command data", cme},
    {765, 765, "Invalid input value", cme},
    {766, 766, "Unsupported mode", cme},
    {767, 767, "Operation failed", cme},
    {768, 768, "Mux already running", cme},
    {769, 769, "Unable to get control", cme},
    {770, 770, "SIM network reject", cme},
    {771, 771, "Call setup in progress", cme},
    {772, 772, "SIM powered down", cme},
    {773, 773, "SIM file not present", cme},
    {791, 791, "Param count not enough", cme},
    {792, 792, "Param count beyond", cme},
    {793, 793, "Param value range beyond", cme},
    {794, 794, "Param type not match", cme},
    {795, 795, "Param format invalid", cme},
    {796, 796, "Get a null param", cme},
    {797, 797, "CFUN state is 0 or 4", cme},
};

// Equal when only the case of ASCII letters differs: "sim busy" matches "SIM busy". Other bytes
// must be identical.
bool same_folded(std::string_view a, std::string_view b)
{
    // Written out because std::tolower depends on the locale and is undefined for a negative char,
    // which a byte of non-ASCII text can be.
    auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
    // The sizes must be compared first: this form of std::equal reads as many characters from b as
    // a has, and would run past the end of a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Takes both forms of the answer. A number is looked up as a code and gives its text; anything
// else is searched for among the texts and gives its code or codes. Either way an error that the
// table does not have yields nullopt.
std::optional<Meaning> read_cme(std::string_view line)
{
    const std::string_view err = trim(rest_of(line, "+CME ERROR:"));
    // A bare prefix carries neither a code nor a text, so there is nothing to look up.
    if (err.empty()) return std::nullopt;
    Words w("+CME ERROR: the command failed");
    // The limit is well above the table's last code, 797. A number beyond it goes to the text
    // branch, where no row consists of digits, and so ends in nullopt as well.
    if (const auto code = number(Field{err}, 9999)) {
        // The codes have gaps: 7 is followed by 10, so 8 finds no row and the line is left
        // unexplained.
        const Row* row = find(kCmeError, *code);
        if (!row) return std::nullopt;
        w.fact("Error " + num(*code) + ": " + text(row->words));
        w.cite(row->source);
    } else {
        // The verbose form (AT+CMEE=2): the code for the text, however its letters are cased.
        std::string codes;
        // The loop goes on after a match because a text can belong to more than one code:
        // "unknown" matches rows 100 and 193 once case is ignored, and gives "100 or 193".
        for (const Row& row : kCmeError) {
            if (!same_folded(row.words, err)) continue;
            // The separator goes in only once a code is there, so a single match stays a plain
            // number.
            if (!codes.empty()) codes += " or ";
            // The low end is enough as the code, since every row of this table covers a single
            // value.
            codes += num(row.low);
            w.cite(row.source);
        }
        // No row matched, so the text is not one of the manual's and no near match is offered.
        if (codes.empty()) return std::nullopt;
        // Quotes the text as received, not as the table spells it, so the operator recognises the
        // line: “sim busy” is error 14.
        w.fact("\u201c" + text(err) + "\u201d is error " + codes);
    }
    // Added for both forms, after the fact that explains the error itself.
    w.fact("A final result: no OK or ERROR follows it");
    return w.done();
}

// One reader serves both forms, since they share the prefix; read_cme tells them apart by what
// follows it.
constexpr Reader kReaders[] = {{"+CME ERROR:", read_cme}};
constexpr Table kTables[] = {{"cme_error", kCmeError}};

}  // namespace

// Gives code outside this file the same rows without a copy. The array has static storage, so the
// span does not outlive it; a change to a row shows both here and in the explanations.
const std::span<const Row> table::cme_error{kCmeError};
// No named tables are given: even the verbose form is matched against the words of the numbered
// rows, so this family adds nothing to all_named_tables.
const Family family::errors{"errors", kReaders, kTables};

}  // namespace talvero::explain
