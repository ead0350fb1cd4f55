#pragma once
// The simulated module's command line: one table of options, from which both the parser and
// the --help text are made (options.cpp).

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/modem/pty.h"
#include "tools/modem/scenario.h"

namespace talvero::sim::program {

struct Options {
    Scenario scenario;
    std::string link = "/dev/ttyTALVERO0";
    bool replug = true;
    std::string log;
    std::optional<DeviceOwner> owner;
    std::string body_file;
    std::optional<std::size_t> body_size;
    std::optional<std::string> body_text;
    std::size_t flood_bytes = 0;
    std::chrono::milliseconds flood_after{0};
    std::string replay_file;
    std::string server_ca_file;
};

// What a command line asks for: a module to run with these options, or a text to print
// before exiting (--help, --list-delays, --print-server-ca).
struct Parsed {
    Options options;
    std::optional<std::string> print;
};

// A command line the module cannot take: what is wrong, as the operator reads it after
// "talvero-modem-sim: ".
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments after the program's name. Throws UsageError.
Parsed parse_options(const std::vector<std::string>& args);

// The --help text.
std::string usage();

// A body typed on the command line: \r, \n, \t, \\ and \xHH stand for their bytes. Throws
// UsageError, naming option.
std::string unescape_body(const std::string& text, const std::string& option);

}  // namespace talvero::sim::program
