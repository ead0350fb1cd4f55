/*
 * Turns one AT command line into a Reply and changes ModuleState to match. respond parses the
 * line, runs basic commands directly and the others through a table of handlers, then compares the
 * registration before and after so that settle_registration can add what follows from a change.
 * Effects that come after the answer wait in Reply::later, whose callbacks change the state when
 * their line is due. HTTP builds on this: AT+SHCONN needs application context 0 up and the URL and
 * lengths set, AT+SHREQ needs the connection, and AT+SHREAD needs the result that a later callback
 * stores.
 */
#include "tools/modem/commands.h"

#include "tools/modem/base/at_text.h"
#include "tools/modem/command_parts.h"
#include "tools/modem/commands_files.h"

#include <algorithm>
#include <optional>

namespace talvero::sim::detail {
namespace {

// The HTTP stack's own network: AT+CNACT's context 0.
bool app_context_up(const ModuleState& st)
{
    return st.app_pdp[0];
}

// Bumping request is what cancels a result still on its way: the callback queued by at_shreq
// carries the old number, finds it unequal and drops its line, even if the host has connected
// again by then.
void drop_http(ModuleState& st)
{
    st.connected = false;
    st.response_held = false;
    ++st.request;
}

// Contexts are only deactivated, so their type and APN outlive the detach and can be activated
// again. The registration is left alone, since a host may detach with AT+CGATT=0 and stay
// registered.
void detach(ModuleState& st)
{
    st.attached = false;
    for (auto& [cid, ctx] : st.contexts) ctx.active = false;
    st.app_pdp.fill(false);
    drop_http(st);
}

// --- registration ------------------------------------------------------------------------

bool is_registered(int stat)
{
    // The stat values are those of 3GPP TS 27.007: 1 is registered at home, 5 is registered while
    // roaming.
    return stat == 1 || stat == 5;
}

// What the registration queries show now: searching while the signal is missing, then the
// scenario's step.
int registration_stat(const ModuleState& st, const Scenario& sc)
{
    if (!st.camped) return 2;
    // A scenario without steps registers as soon as the signal is there.
    if (sc.registration.empty()) return 1;
    // count_poll can move reg_step one past the last step, so the index is clamped and the last
    // step holds for good: with two steps, a reg_step of 2 still reads step 1.
    return sc.registration[std::min(st.reg_step, sc.registration.size() - 1)].stat;
}

// A query of one of the three: a second query of the same one in a poll starts the next poll.
void count_poll(ModuleState& st, const Scenario& sc, const std::string& name)
{
    // With polls = 2, the queries +CREG, +CEREG, +CREG, +CREG give: the first two belong to poll
    // one, the third closes it (reg_polls 1), and the fourth closes poll two, so reg_step advances
    // and that fourth query already shows the next step.
    if (st.reg_asked.count(name)) {
        st.reg_asked.clear();
        ++st.reg_polls;
        if (st.reg_step < sc.registration.size()) {
            const RegistrationStep& step = sc.registration[st.reg_step];
            // A step whose polls is zero or less does not end by polling; only an AT+CGATT=1 that
            // finds a registering step can leave it.
            if (step.polls > 0 && st.reg_polls >= step.polls) {
                ++st.reg_step;
                st.reg_polls = 0;
            }
        }
    }
    st.reg_asked.insert(name);
}

// AT+CGATT=1 while not registered: the attach completes the search, up to the next step
// that registers; false when none follows (denied, or never registered).
bool complete_search(ModuleState& st, const Scenario& sc)
{
    // The search starts at the present step, so a registering step that is merely hidden by the
    // missing signal is found too. The poll count restarts, which gives the step found its full
    // number of polls.
    for (std::size_t i = st.reg_step; i < sc.registration.size(); ++i) {
        if (!is_registered(sc.registration[i].stat)) continue;
        st.reg_step = i;
        st.reg_polls = 0;
        st.reg_asked.clear();
        st.camped = true;
        return true;
    }
    // Without steps the signal alone was missing, and setting camped makes registration_stat
    // answer 1.
    if (!sc.registration.empty()) return false;
    st.camped = true;
    return true;
}

// The location the manual's n=2 forms add while registered (LTE-M cell).
std::string location(const std::string& name)
{
    // The text begins with a comma because callers append it directly after the stat. +CGREG has
    // one field more than the other two.
    return name == "+CGREG" ? ",\"1A2B\",\"01A2B3C4\",7,\"01\"" : ",\"1A2B\",\"01A2B3C4\",7";
}

// After a command: a registration that changed is told by the unsolicited lines AT+CREG=n
// and its kin asked for, and carries the attach with it (LTE attaches with the
// registration, and loses the packet service with it).
void settle_registration(ModuleState& st, const Scenario& sc, int before, Reply& r)
{
    const int now = registration_stat(st, sc);
    // Commands that leave the stat as it was add nothing, so an attach undone by AT+CGATT=0 is not
    // brought back by the next command.
    if (now == before) return;
    for (const std::string name : {"+CREG", "+CGREG", "+CEREG"}) {
        // A name the host has not set yet is created here with 0, which means no unsolicited line.
        const int n = st.reg_urc_mode[name];
        if (n == 0) continue;
        r.unsolicited_first.push_back(name + ": " + std::to_string(now) +
                                      (n == 2 && is_registered(now) ? location(name) : ""));
    }
    // Only crossing between registered and not registered touches the attach. A change from 1 to 5
    // reports the new stat and keeps the packet service as it is.
    if (is_registered(now) && !is_registered(before)) st.attached = true;
    if (!is_registered(now) && is_registered(before)) {
        // This has to look at context 0 before detach clears app_pdp, or the host would not be
        // told that its network went down.
        if (app_context_up(st)) r.unsolicited_first.push_back("+APP PDP: 0,DEACTIVE");
        detach(st);
    }
}

Reply at_cmee(ModuleState& st, const Scenario&, const Command& c)
{
    if (c.form == Form::read) return ok("AT+CMEE", {"+CMEE: " + std::to_string(st.cmee)});
    auto n = int_arg(c, 0, 0, 2);
    if (c.form != Form::set || !n || c.args.size() != 1) return plain_error();
    st.cmee = *n;
    return ok("AT+CMEE");
}

Reply at_cpin(ModuleState& st, const Scenario&, const Command& c)
{
    if (c.form == Form::read) return ok("AT+CPIN?", {"+CPIN: READY"});
    if (c.form == Form::set) return failure(st, 3, "AT+CPIN?");  // no PIN is asked for
    return plain_error();
}

Reply at_csq(ModuleState& st, const Scenario& sc, const Command& c)
{
    if (c.form != Form::exec) return plain_error();
    // With no_signal_polls = 2, the first two queries answer 99,99 and the third finds the signal.
    // The count no longer matters once camped is set, which AT+CGATT=1 can do earlier.
    ++st.csq_polls;
    if (!st.camped && st.csq_polls <= sc.no_signal_polls) return ok("AT+CSQ", {"+CSQ: 99,99"});
    // Finding the signal can change the registration from 2 to the scenario's step; respond
    // notices that after this handler, so AT+CSQ may be answered with a +CREG line in front and
    // the module attached.
    st.camped = true;
    return ok("AT+CSQ", {"+CSQ: " + std::to_string(sc.rssi) + ",99"});
}

// +CREG, +CEREG and +CGREG answer alike, from one state: the module registers once, on
// whichever network; the n=2 forms add the cell while registered.
Reply at_reg(ModuleState& st, const Scenario& sc, const Command& c)
{
    const std::string key = "AT" + c.name + "?";
    if (c.form == Form::read) {
        // Counted before the stat is read, so that the query which ends a step reports the one
        // after it.
        count_poll(st, sc, c.name);
        const int n = st.reg_urc_mode[c.name];
        const int stat = registration_stat(st, sc);
        return ok(key, {c.name + ": " + std::to_string(n) + "," + std::to_string(stat) +
                        (n == 2 && is_registered(stat) ? location(c.name) : "")});
    }
    auto n = int_arg(c, 0, 0, 2);
    if (c.form != Form::set || !n) return plain_error();
    st.reg_urc_mode[c.name] = *n;
    return ok(key);
}

Reply at_cgatt(ModuleState& st, const Scenario& sc, const Command& c)
{
    if (c.form == Form::read) return ok("AT+CGATT?", {std::string("+CGATT: ") + (st.attached ? "1" : "0")});
    auto want = int_arg(c, 0, 0, 1);
    if (c.form != Form::set || !want) return plain_error();
    if (*want == 0) {
        detach(st);
        return ok("AT+CGATT=0");
    }
    // This case takes the delay key of the read form, because no attach has to be waited for.
    if (st.attached) return ok("AT+CGATT?");  // already attached: at once
    // complete_search changes the state when it succeeds, and respond then adds the unsolicited
    // registration lines to this command's reply.
    if (!is_registered(registration_stat(st, sc)) && !complete_search(st, sc))
        return failure(st, 30, "AT+CGATT=1");  // after trying: the network has none for it
    // Set here as well as in settle_registration, which acts only on a changed registration: after
    // AT+CGATT=0 the module is still registered, and nothing else would attach it again.
    st.attached = true;
    return ok("AT+CGATT=1");
}

Reply at_cgdcont(ModuleState& st, const Scenario&, const Command& c)
{
    if (c.form == Form::read) {
        std::vector<std::string> lines;
        for (const auto& [cid, ctx] : st.contexts)
            lines.push_back("+CGDCONT: " + std::to_string(cid) + ",\"" + ctx.type + "\",\"" + ctx.apn +
                            "\",\"0.0.0.0\",0,0,0,0");
        return ok("AT+CGDCONT", std::move(lines));
    }
    auto cid = int_arg(c, 0, 1, 15);
    if (c.form != Form::set || !cid || c.args.size() > 3) return plain_error("AT+CGDCONT");
    auto it = st.contexts.find(*cid);
    // An active context can be neither redefined nor removed; the host has to deactivate it first.
    if (it != st.contexts.end() && it->second.active) return failure(st, 3, "AT+CGDCONT");
    // Removing a cid that is not defined is answered OK too, as erase then does nothing.
    if (c.args.size() == 1) {  // cid alone undefines the context
        st.contexts.erase(*cid);
        return ok("AT+CGDCONT");
    }
    const Arg& type = c.args[1];
    // Types are matched without regard to case but stored in this spelling, so "ipv6" is read back
    // as "IPV6".
    static constexpr std::string_view kTypes[] = {"IP", "IPV6", "IPV4V6", "Non-IP"};
    auto known = std::find_if(std::begin(kTypes), std::end(kTypes),
                              [&](std::string_view t) { return iequals(t, type.text); });
    // The APN may be left out or left empty without quotes; text without quotes is refused.
    if (!type.quoted || known == std::end(kTypes) ||
        (c.args.size() == 3 && !c.args[2].quoted && !c.args[2].text.empty()))
        return plain_error("AT+CGDCONT");
    st.contexts[*cid] =
        Context{std::string(*known), c.args.size() == 3 ? c.args[2].text : std::string(), false};
    return ok("AT+CGDCONT");
}

Reply at_cgact(ModuleState& st, const Scenario& sc, const Command& c)
{
    if (c.form == Form::read) {
        std::vector<std::string> lines;
        for (const auto& [cid, ctx] : st.contexts)
            lines.push_back("+CGACT: " + std::to_string(cid) + "," + (ctx.active ? "1" : "0"));
        return ok("AT+CGACT?", std::move(lines));
    }
    auto state = int_arg(c, 0, 0, 1);
    auto cid = int_arg(c, 1, 1, 15);
    if (c.form != Form::set || !state || !cid || c.args.size() != 2) return plain_error();
    auto it = st.contexts.find(*cid);
    if (it == st.contexts.end()) return failure(st, 3);
    Context& ctx = it->second;
    if (*state == 0) {
        ctx.active = false;
        return ok("AT+CGACT=0");
    }
    // Asking for what is already so is answered with the read form's delay and does not count as a
    // try.
    if (ctx.active) return ok("AT+CGACT?");
    if (!st.attached) return failure(st, 30, "AT+CGACT=1");
    // Only tries made while attached, on a context that is down, are counted. With
    // cgact_success_try = 3 the first two fail and the third activates; later ones succeed at
    // once, as the count is kept across all contexts. Zero or less means that none succeeds.
    ++st.cgact_tries;
    if (sc.cgact_success_try <= 0 || st.cgact_tries < sc.cgact_success_try)
        return failure(st, 148, "AT+CGACT=1");
    ctx.active = true;
    return ok("AT+CGACT=1");
}

Reply at_cgpaddr(ModuleState& st, const Scenario& sc, const Command& c)
{
    auto line = [&](int cid, const Context& ctx) {
        return "+CGPADDR: " + std::to_string(cid) + ",\"" + (ctx.active ? sc.ip_address : "0.0.0.0") + "\"";
    };
    if (c.form == Form::exec) {
        std::vector<std::string> lines;
        for (const auto& [cid, ctx] : st.contexts) lines.push_back(line(cid, ctx));
        return ok("AT+CGPADDR", std::move(lines));
    }
    auto cid = int_arg(c, 0, 1, 15);
    if (c.form != Form::set || !cid || c.args.size() != 1) return plain_error();
    auto it = st.contexts.find(*cid);
    if (it == st.contexts.end()) return plain_error("AT+CGPADDR");
    return ok("AT+CGPADDR", {line(*cid, it->second)});
}

// The arguments are checked and then dropped; no later command depends on them.
Reply at_cncfg(ModuleState&, const Scenario&, const Command& c)
{
    if (c.form != Form::set || !int_arg(c, 0, 0, 3) || !int_arg(c, 1, 0, 2)) return plain_error();
    return ok("AT+CNCFG");
}

// These four application contexts are separate from the cid contexts of AT+CGDCONT. OK only
// accepts the request: app_pdp changes when the +APP PDP line is due, so a read in between still
// shows the old state.
Reply at_cnact(ModuleState& st, const Scenario& sc, const Command& c)
{
    if (c.form == Form::read) {
        std::vector<std::string> lines;
        for (int i = 0; i < 4; ++i)
            lines.push_back("+CNACT: " + std::to_string(i) + "," + (st.app_pdp[i] ? "1" : "0") + ",\"" +
                            (st.app_pdp[i] ? sc.ip_address : "0.0.0.0") + "\"");
        return ok("AT+CNACT?", std::move(lines));
    }
    auto idx = int_arg(c, 0, 0, 3);
    auto action = int_arg(c, 1, 0, 2);
    if (c.form != Form::set || !idx || !action || c.args.size() != 2) return plain_error();
    const int i = *idx;
    const std::string prefix = "+APP PDP: " + std::to_string(i) + ",";
    if (*action == 0) {
        Reply r = ok("AT+CNACT");
        // The index is captured by value and the state arrives as an argument, because the
        // callback runs after this call has returned. Losing context 0 also ends the HTTP
        // connection and cancels its pending result.
        r.later.push_back({"+APP PDP", prefix + "DEACTIVE", [i](ModuleState& s) {
                               s.app_pdp[i] = false;
                               if (!app_context_up(s)) drop_http(s);
                               return true;
                           }});
        return r;
    }
    if (st.app_pdp[i]) return plain_error("AT+CNACT");  // already active
    Reply r = ok("AT+CNACT");
    if (!st.attached || sc.app_network_fails) {
        // The context was down already, so there is nothing for a callback to change.
        r.later.push_back({"+APP PDP", prefix + "DEACTIVE", {}});
    } else {
        r.later.push_back({"+APP PDP", prefix + "ACTIVE", [i](ModuleState& s) {
                               s.app_pdp[i] = true;
                               return true;
                           }});
    }
    return r;
}

Reply at_shconf(ModuleState& st, const Scenario& sc, const Command& c)
{
    if (c.form != Form::set || c.args.size() != 2 || !c.args[0].quoted) return plain_error("AT+SHCONF");
    const std::string key = to_upper(c.args[0].text);
    const Arg& value = c.args[1];
    if (key == "URL") {
        const bool scheme = istarts_with(value.text, "http://") || istarts_with(value.text, "https://");
        if (!value.quoted || !scheme || static_cast<int>(value.text.size()) > sc.max_url_length)
            return plain_error("AT+SHCONF");
        st.url = value.text;
        return ok("AT+SHCONF");
    }
    struct Range {
        std::string_view key;
        int lo, hi;
        // Null for settings that are checked against their range but not kept.
        int* store;
    };
    // Rebuilt on each call, since it holds this scenario's limits and addresses inside this state.
    const Range ranges[] = {
        {"BODYLEN", 1, sc.max_bodylen, &st.bodylen},
        {"HEADERLEN", 1, sc.max_headerlen, &st.headerlen},
        {"TIMEOUT", 30, 1800, nullptr},
        {"IPVER", 0, 1, nullptr},
        {"POLLCNT", 0, 500, nullptr},
        {"POLLINTMS", 0, 500, nullptr},
    };
    for (const Range& r : ranges) {
        if (key != r.key) continue;
        auto v = to_int(value);
        if (!v) return plain_error("AT+SHCONF");
        // A number out of range goes through failure, whereas a value that is no number gets the
        // plain error above.
        if (*v < r.lo || *v > r.hi) return failure(st, 3, "AT+SHCONF");
        if (r.store) *r.store = *v;
        return ok("AT+SHCONF");
    }
    return plain_error("AT+SHCONF");
}

Reply at_shconn(ModuleState& st, const Scenario& sc, const Command& c)
{
    if (c.form != Form::exec) return plain_error();
    // AT+SHCONF accepts no length below 1, so a zero here means that the length has not been set.
    if (st.connected || st.url.empty() || st.bodylen == 0 || st.headerlen == 0 || !app_context_up(st))
        return failure(st, 3);
    const bool https = istarts_with(st.url, "https://");
    // A refused handshake is known only once it has run.
    if (https && !tls_handshake_passes(st, sc)) return failure(st, 3, "AT+SHCONN https fail");
    if (sc.shconn_fails) return failure(st, 3, "AT+SHCONN fail");
    st.connected = true;
    // HTTPS has its own delay key, so that a scenario can give the handshake its own time.
    return ok(https ? "AT+SHCONN https" : "AT+SHCONN");
}

Reply at_shstate(ModuleState& st, const Scenario&, const Command& c)
{
    if (c.form != Form::read) return plain_error();
    return ok("AT+SHSTATE?", {std::string("+SHSTATE: ") + (st.connected ? "1" : "0")});
}

Reply at_shdisc(ModuleState& st, const Scenario&, const Command& c)
{
    if (c.form != Form::exec) return plain_error();
    if (!st.connected) return failure(st, 3, "AT+SHDISC");
    drop_http(st);
    return ok("AT+SHDISC");
}

Reply at_shahead(ModuleState&, const Scenario&, const Command& c)
{
    // Serves two names: +SHCHEAD must come bare, +SHAHEAD with exactly two arguments. Headers are
    // accepted but not stored.
    if (c.name == "+SHCHEAD" ? c.form != Form::exec : (c.form != Form::set || c.args.size() != 2))
        return plain_error();
    return ok("AT+SHAHEAD");
}

Reply at_shreq(ModuleState& st, const Scenario& sc, const Command& c)
{
    static constexpr std::string_view kMethods[] = {"GET", "PUT", "POST", "PATCH", "HEAD"};
    auto type = int_arg(c, 1, 1, 5);
    if (c.form != Form::set || c.args.size() != 2 || !c.args[0].quoted || c.args[0].text.empty() || !type)
        return plain_error("AT+SHREQ");
    if (!st.connected || sc.shreq_fails) return plain_error("AT+SHREQ");
    // The new number supersedes an earlier request whose result is still pending, and clearing
    // response_held makes AT+SHREAD refuse the previous body until the new result is in.
    ++st.request;
    st.response_held = false;
    const std::uint64_t request = st.request;
    // The type counts from 1, the table from 0: type 1 with status 200 and a body of 5 bytes gives
    // +SHREQ: "GET",200,5.
    std::string urc = "+SHREQ: \"" + std::string(kMethods[*type - 1]) + "\"," +
                      std::to_string(sc.http_status) + "," + std::to_string(sc.body.size());
    Reply r = ok("AT+SHREQ");
    r.later.push_back(
        {sc.shreq_result_with_ok ? "" : "+SHREQ", std::move(urc), [request, body = sc.body](ModuleState& s) {
             // False drops the line: a newer request or a disconnect has happened since, and a
             // late result must not overwrite the state.
             if (s.request != request || !s.connected) return false;
             s.response_held = true;
             s.response = body;
             // The time this line is sent, from which at_shread measures read_settle.
             s.response_at = s.now;
             return true;
         }});
    return r;
}

// The manual's firmware: a read before the result is held, or one longer than what is held
// from start on, is refused; at most 2048 bytes follow one "+SHREAD: <n>" line, so a longer
// read comes as several.
Reply at_shread(ModuleState& st, const Scenario& sc, const Command& c)
{
    constexpr std::size_t kPiece = 2048;
    auto start = int_arg(c, 0, 0, 1 << 30);
    auto len = int_arg(c, 1, 1, 1 << 30);
    if (c.form != Form::set || c.args.size() != 2 || !start || !len || !st.response_held)
        return plain_error("AT+SHREAD");
    const std::size_t from = static_cast<std::size_t>(*start);
    const std::size_t n = static_cast<std::size_t>(*len);
    // The first test guarantees that the subtraction in the second cannot wrap. With 3000 bytes
    // held, start 2900 leaves 100, so a length of 200 is refused rather than cut short. An empty
    // body cannot be read at all.
    if (from >= st.response.size() || n > st.response.size() - from) return plain_error("AT+SHREAD");
    // Too early after the result the read is refused, but the response stays held and the same
    // read works later.
    if (st.now - st.response_at < sc.read_settle) return failure(st, 3, "AT+SHREAD");
    Reply r = ok("AT+SHREAD");
    r.data_delay_key = "+SHREAD data";
    // A read of 5000 bytes comes as pieces of 2048, 2048 and 904, each under its own header line.
    for (std::size_t done = 0; done < n; done += kPiece) {
        const std::size_t piece = std::min(kPiece, n - done);
        r.data += "\r\n+SHREAD: " + std::to_string(piece) + "\r\n" + st.response.substr(from + done, piece);
        if (sc.shread_trailing_crlf) r.data += "\r\n";
    }
    return r;
}

Reply identification(std::string key, std::string text, const Command& c)
{
    if (c.form != Form::exec) return plain_error();
    return ok(std::move(key), {std::move(text)});
}

// Handlers share one signature, so a new command needs only its entry here. A handler listed under
// several names tells them apart by c.name.
const std::map<std::string, Handler, std::less<>>& extended_commands()
{
    static const std::map<std::string, Handler, std::less<>> table = {
        {"+CMEE", at_cmee},
        {"+CPIN", at_cpin},
        {"+CSQ", at_csq},
        {"+CREG", at_reg},
        {"+CEREG", at_reg},
        {"+CGREG", at_reg},
        {"+CGATT", at_cgatt},
        {"+CGDCONT", at_cgdcont},
        {"+CGACT", at_cgact},
        {"+CGPADDR", at_cgpaddr},
        {"+CNCFG", at_cncfg},
        {"+CNACT", at_cnact},
        {"+SHCONF", at_shconf},
        {"+SHCONN", at_shconn},
        {"+SHSTATE", at_shstate},
        {"+SHDISC", at_shdisc},
        {"+SHCHEAD", at_shahead},
        {"+SHAHEAD", at_shahead},
        {"+SHREQ", at_shreq},
        {"+SHREAD", at_shread},
        {"+SHSSL", at_shssl},
        {"+CSSLCFG", at_csslcfg},
        {"+CFSINIT", at_cfsinit},
        {"+CFSTERM", at_cfsterm},
        {"+CFSWFILE", at_cfswfile},
        {"+CFSGFIS", at_cfsgfis},
        {"+CFSDFILE", at_cfsdfile},
        {"+CFSGFRS", at_cfsgfrs},
        {"+CCLK", at_cclk},
        {"+CGMR", [](ModuleState&, const Scenario&,
                     const Command& c) { return identification("AT+CGMR", "Revision:1951B03SIM7070", c); }},
        {"+CGMM", [](ModuleState&, const Scenario&,
                     const Command& c) { return identification("AT+CGMM", "SIMCOM_SIM7070", c); }},
    };
    return table;
}

// Test forms with a documented answer; the other known commands answer a bare OK.
std::vector<std::string> test_form(const std::string& name)
{
    if (name == "+CSQ") return {"+CSQ: (0-31,99),(0-7,99)"};
    if (name == "+CGDCONT") return {"+CGDCONT: (1-15),\"IP\",,,(0-2),(0-4),(0)"};
    if (name == "+CNACT") return {"+CNACT: (0-3),(0-2)"};
    if (name == "+CFSWFILE") return {"+CFSWFILE: (0-3),230,(0-1),(1-10240),(100-10000)"};
    if (name == "+CFSGFIS") return {"+CFSGFIS: (0-3),230"};
    if (name == "+CFSDFILE") return {"+CFSDFILE: (0-3),230"};
    if (name == "+SHSSL") return {"+SHSSL: (0-5),20,20"};
    return {};
}

Reply basic_command(ModuleState& st, const Command& c)
{
    if (c.name.empty()) return ok("AT");
    if (c.name == "E0" || c.name == "E") {
        st.echo = false;  // this line itself has been echoed already
        return ok("ATE");
    }
    if (c.name == "E1") {
        st.echo = true;
        return ok("ATE");
    }
    if (c.name == "I") return ok("ATI", {"R1951.01"});
    // Only the echo goes back to its default; contexts, registration and HTTP settings stay.
    if (c.name == "Z") {
        st.echo = true;
        return ok("AT");
    }
    return plain_error();
}

}  // namespace

// The order of the assignments matters: registration_stat reads camped, and application context 0
// can be up only if the module is attached.
ModuleState ModuleState::power_up(const Scenario& scenario, Clock::time_point at)
{
    ModuleState st;
    st.cmee = scenario.cmee;
    st.unsynced_ats = scenario.unanswered_ats;
    st.camped = scenario.no_signal_polls <= 0;
    st.attached = is_registered(registration_stat(st, scenario));
    st.contexts[1] = Context{};                        // LTE's default bearer, defined by the network
    st.contexts[2] = Context{"IPV4V6", "ims", false};  // the module defines it by itself
    st.app_pdp[0] = scenario.app_network_up && st.attached;
    // The time starts anew at each power-up, while the time zone comes back from flash if there is
    // one.
    st.clock = ClockSetting{kPowerUpTime, scenario.flash ? scenario.flash->time_zone() : 0};
    st.clock_from = at;
    st.now = at;
    return st;
}

Reply respond(ModuleState& state, const Scenario& scenario, std::string_view line)
{
    auto cmd = parse(line);
    if (!cmd) return plain_error();
    // Names that begin with neither + nor * are basic commands. They do not touch the
    // registration, so they skip the comparison below.
    if (cmd->name.empty() || (cmd->name[0] != '+' && cmd->name[0] != '*')) return basic_command(state, *cmd);
    const auto& table = extended_commands();
    auto it = table.find(cmd->name);
    if (it == table.end()) return plain_error();
    // Answered before the handler runs, so a test form changes no state and is not counted as a
    // registration poll.
    if (cmd->form == Form::test) return ok("AT", test_form(cmd->name));
    // Has to be taken before the handler, which may change camped, reg_step or both.
    const int registration_before = registration_stat(state, scenario);
    Reply reply = it->second(state, scenario, *cmd);
    settle_registration(state, scenario, registration_before, reply);
    return reply;
}

std::string frame_line(std::string_view line)
{
    std::string out = "\r\n";
    out += line;
    out += "\r\n";
    return out;
}

// The information lines share one opening CR LF, and the final result brings its own pair: one
// line and OK go out as CR LF, line, CR LF, CR LF, OK, CR LF. After a prompt final_result is empty
// and only the information lines are written.
std::string frame_answer(const Reply& reply)
{
    std::string out;
    for (std::size_t i = 0; i < reply.info.size(); ++i) {
        if (i == 0) out += "\r\n";
        out += reply.info[i];
        out += "\r\n";
    }
    if (!reply.final_result.empty()) out += frame_line(reply.final_result);
    return out;
}

}  // namespace talvero::sim::detail
