#pragma once
// What the command handlers share: a command line read into its name, form and arguments,
// the readers of its arguments, and the replies as the module words them (AT+CMEE decides
// how a failure reads).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/modem/commands.h"

namespace talvero::sim::detail {

enum class Form { exec, read, set, test };

struct Arg {
    std::string text;
    bool quoted = false;
};

struct Command {
    std::string name;  // upper case: "" (plain AT), "E0", "I", "+CSQ", "+SHCONF", ...
    Form form = Form::exec;
    std::vector<Arg> args;
};

// nullopt for a line that is no command (no "AT", an unclosed quote, a stray '=' form).
std::optional<Command> parse(std::string_view line);

std::optional<int> to_int(const Arg& a);
// Argument i as a whole number in lo..hi, unquoted.
std::optional<int> int_arg(const Command& c, std::size_t i, int lo, int hi);
// Argument i as a quoted string of at most max_length bytes (empty allowed).
std::optional<std::string> quoted_arg(const Command& c, std::size_t i, std::size_t max_length);

std::string_view cme_text(int code);

Reply ok(std::string key, std::vector<std::string> info = {});
Reply plain_error(std::string key = "ERROR");
// A failure reported the way AT+CMEE asks for.
Reply failure(const ModuleState& st, int code, std::string key = "ERROR");

using Handler = Reply (*)(ModuleState&, const Scenario&, const Command&);

}  // namespace talvero::sim::detail
