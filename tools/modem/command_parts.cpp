/*
 * Turns a command line into a Command, gives handlers checked access to its arguments and builds
 * their replies. parse takes the form from what follows the name and has split_args cut up the
 * arguments of a set command. int_arg and quoted_arg report a missing, wrongly quoted or
 * out-of-range argument alike, as nullopt.
 */
#include "tools/modem/command_parts.h"

#include "tools/modem/base/at_text.h"

#include <charconv>

namespace talvero::sim::detail {
namespace {

// Splits "1,\"IP\",\"a,b\"" at the commas outside quotes. An unclosed quote is a syntax error.
std::optional<std::vector<Arg>> split_args(std::string_view s)
{
    std::vector<Arg> args;
    Arg current;
    bool in_quotes = false;
    for (char c : s) {
        if (in_quotes) {
            if (c == '"')
                in_quotes = false;
            else
                current.text += c;
        } else if (c == '"') {
            // The quotes are dropped but remembered in quoted, so that 1 and "1" stay distinct.
            in_quotes = true;
            current.quoted = true;
        } else if (c == ',') {
            args.push_back(std::move(current));
            current = {};
        } else if (c != ' ') {
            current.text += c;
        }
    }
    if (in_quotes) return std::nullopt;
    // Pushed even when empty: "1," gives two arguments, and an empty string gives one.
    args.push_back(std::move(current));
    return args;
}

}  // namespace

std::optional<Command> parse(std::string_view line)
{
    if (!istarts_with(line, "AT")) return std::nullopt;
    std::string_view rest = line.substr(2);
    Command cmd;
    if (rest.empty() || (rest[0] != '+' && rest[0] != '*')) {
        // The whole remainder becomes the name and the form stays exec, even if it holds '=' or
        // '?'.
        cmd.name = to_upper(rest);  // basic command: E0, I, Z, ...
        return cmd;
    }
    std::size_t end = rest.find_first_of("=?");
    cmd.name = to_upper(rest.substr(0, end));
    if (end == std::string_view::npos) return cmd;
    std::string_view tail = rest.substr(end);
    // Both fixed tails are compared before the '=' case, which would otherwise take "=?" as a set
    // with the argument "?".
    if (tail == "?") {
        cmd.form = Form::read;
    } else if (tail == "=?") {
        cmd.form = Form::test;
    } else if (tail[0] == '=') {
        cmd.form = Form::set;
        auto args = split_args(tail.substr(1));
        if (!args) return std::nullopt;
        cmd.args = std::move(*args);
    } else {
        // A '?' with more after it, as in "+CSQ?1".
        return std::nullopt;
    }
    return cmd;
}

std::optional<int> to_int(const Arg& a)
{
    int v = 0;
    const char* first = a.text.data();
    const char* last = first + a.text.size();
    auto [ptr, ec] = std::from_chars(first, last, v);
    // The number must use up the whole text: "12x" stops at the x, "+5" does not start, and a
    // value too large for int sets ec.
    if (a.quoted || a.text.empty() || ec != std::errc{} || ptr != last) return std::nullopt;
    return v;
}

std::optional<int> int_arg(const Command& c, std::size_t i, int lo, int hi)
{
    if (i >= c.args.size()) return std::nullopt;
    auto v = to_int(c.args[i]);
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return v;
}

std::optional<std::string> quoted_arg(const Command& c, std::size_t i, std::size_t max_length)
{
    if (i >= c.args.size() || !c.args[i].quoted || c.args[i].text.size() > max_length) return std::nullopt;
    return c.args[i].text;
}

std::string_view cme_text(int code)
{
    switch (code) {
    case 3: return "operation not allowed";
    case 4: return "operation not supported";
    case 10: return "SIM not inserted";
    case 30: return "no network service";
    case 148: return "unspecified GPRS error";
    default: return "unknown";
    }
}

Reply ok(std::string key, std::vector<std::string> info)
{
    Reply r;
    r.delay_key = std::move(key);
    r.info = std::move(info);
    r.final_result = "OK";
    return r;
}

Reply plain_error(std::string key)
{
    Reply r;
    r.delay_key = std::move(key);
    r.final_result = "ERROR";
    return r;
}

// With code 10, cmee 1 gives "+CME ERROR: 10", cmee 2 gives "+CME ERROR: SIM not inserted", and
// other values give a bare "ERROR".
Reply failure(const ModuleState& st, int code, std::string key)
{
    Reply r;
    r.delay_key = std::move(key);
    if (st.cmee == 1)
        r.final_result = "+CME ERROR: " + std::to_string(code);
    else if (st.cmee == 2)
        r.final_result = "+CME ERROR: " + std::string(cme_text(code));
    else
        r.final_result = "ERROR";
    return r;
}

}  // namespace talvero::sim::detail
