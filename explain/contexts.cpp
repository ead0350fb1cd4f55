// +APP PDP, +CNACT, +CGACT, +CGATT: the app network, the PDP contexts and the attach. The
// first three are read by text/answer_contexts.h, as the HTTP sequence reads them.

#include "explain/families.h"
#include "explain/words.h"
#include "text/answer_contexts.h"

namespace talvero::explain {

namespace {

using namespace section;

// Keyed by the word in the answer instead of a number, which is why this table is listed in
// kNamedTables and not in kTables.
constexpr NamedRow kAppPdpState[] = {
    {"ACTIVE", "active", cnact},
    {"DEACTIVE", "deactivated", cnact},
};
// The first two numbers of a row are the range of values it covers; they are equal here because
// each status has its own words.
constexpr Row kCnactStatus[] = {
    {0, 0, "deactivated", cnact},
    {1, 1, "active", cnact},
    {2, 2, "in operation", cnact},
};

constexpr Row kCgactState[] = {
    {0, 0, "deactivated", cgact},
    {1, 1, "activated", cgact},
};
constexpr Row kCgattState[] = {
    {0, 0, "detached", cgatt},
    {1, 1, "attached", cgatt},
};

std::optional<Meaning> read_app_pdp(std::string_view line)
{
    const auto pdp = text::read_app_pdp(line);
    if (!pdp) return std::nullopt;
    // The parser reports the state only as a flag, so it is turned back into the manual's word to
    // find the row: false becomes "DEACTIVE" and reads as "deactivated".
    const NamedRow* state = find(kAppPdpState, pdp->active ? "ACTIVE" : "DEACTIVE");
    if (!state) return std::nullopt;
    Words w("+APP PDP: the app network");
    w.cite(section::cnact);
    w.fact("App network " + num(pdp->index) + " (<pdpidx>): " + text(state->words));
    w.cite(state->source);
    w.cite(section::urc);
    return w.done();
}

std::optional<Meaning> read_cnact(std::string_view line)
{
    const auto c = text::read_cnact(line);
    // The row stays null both when the line does not parse and when the status is outside 0 to 2,
    // so the one test below covers both and c may be dereferenced after it.
    const Row* row = c ? find(kCnactStatus, c->status) : nullptr;
    if (!row) return std::nullopt;
    Words w("+CNACT: an app network");
    w.cite(section::cnact);
    w.fact("App network " + num(c->index) + " (<pdpidx>): " + text(row->words) + " (<statusx> " +
           num(c->status) + ")");
    // The all-zero address means that none is assigned, so it is worded that way instead of being
    // shown as a usable one.
    if (*c->address == "0.0.0.0") {
        w.fact("Address: none (0.0.0.0)");
    } else {
        w.fact("Address: " + *c->address);
    }
    return w.done();
}

std::optional<Meaning> read_cgact(std::string_view line)
{
    const auto c = text::read_cgact(line);
    // As in read_cnact, a null row stands for a line that does not parse or a state other than 0
    // or 1.
    const Row* row = c ? find(kCgactState, c->state) : nullptr;
    if (!row) return std::nullopt;
    Words w("+CGACT: a PDP context");
    w.fact("PDP context " + num(c->cid) + " (<cid>): " + text(row->words) + " (<state> " + num(c->state) +
           ")");
    w.cite(row->source);
    return w.done();
}

std::optional<Meaning> read_cgatt(std::string_view line)
{
    // Split here, with no shared parser behind it. A second field is refused, and a state such as
    // 2 passes the limit of 9 but has no row, so it gives nullopt too.
    const auto f = split_fields(rest_of(line, "+CGATT:"));
    if (!f || f->size() != 1) return std::nullopt;
    const auto state = number((*f)[0], 9);
    const Row* row = state ? find(kCgattState, *state) : nullptr;
    if (!row) return std::nullopt;
    Words w("+CGATT: the packet domain service");
    w.fact("Packet domain (GPRS, LTE data)", *row, "<state>", *state);
    return w.done();
}

// No prefix here begins another, so the order of these readers does not matter.
constexpr Reader kReaders[] = {
    {"+APP PDP:", read_app_pdp},
    {"+CNACT:", read_cnact},
    {"+CGACT:", read_cgact},
    {"+CGATT:", read_cgatt},
};
constexpr Table kTables[] = {
    {"cnact_status", kCnactStatus},
    {"cgact_state", kCgactState},
    {"cgatt_state", kCgattState},
};
constexpr NamedTable kNamedTables[] = {{"app_pdp_state", kAppPdpState}};

}  // namespace

// explain_answer reaches the readers through this object, and the lists of tables are gathered
// from it; a new reader or table takes effect once it is in the arrays above.
const Family family::contexts{"contexts", kReaders, kTables, kNamedTables};

}  // namespace talvero::explain
