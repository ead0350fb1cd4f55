#pragma once
// The module's command set: what each command line changes and what it answers. No I/O and
// no clock here; the module (module.cpp) applies the delays and writes the bytes.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/modem/scenario.h"

namespace talvero::sim::detail {

struct Context {
    std::string type = "IP";
    std::string apn;
    bool active = false;
};

struct ModuleState {
    bool echo = true;
    int cmee = 0;
    int unsynced_ats = 0;
    int csq_polls = 0;
    bool registered = true;
    bool attached = true;
    std::map<std::string, int> reg_urc_mode;  // "+CREG" etc. -> n of AT+CREG=n
    std::map<int, Context> contexts;          // by cid
    int cgact_tries = 0;
    std::array<bool, 4> app_pdp{};  // AT+CNACT contexts 0..3
    std::string url;
    int bodylen = 0;
    int headerlen = 0;
    bool connected = false;
    std::uint64_t request = 0;  // bumped by each request and disconnect: a stale +SHREQ is dropped
    bool response_held = false;
    std::string response;
    Clock::time_point response_at{};  // when the request's result was sent

    // The time of the command or later line being handled; set by the caller, so that
    // the command set itself reads no clock.
    Clock::time_point now{};

    static ModuleState power_up(const Scenario& scenario);
};

// An unsolicited line the command leads to, sent a delay after the command's answer.
// fire runs first and may drop the line (a request superseded in the meantime).
struct Later {
    std::string delay_key;  // empty: written together with the answer
    std::string line;
    std::function<bool(ModuleState&)> fire;
};

struct Reply {
    std::string delay_key;          // in Scenario::delays: the time to the final result
    std::vector<std::string> info;  // information lines
    std::string final_result;       // "OK", "ERROR", "+CME ERROR: ..."
    std::string data;               // raw bytes after the final result
    std::string data_delay_key;     // in Scenario::delays: the gap from the result to data
    std::vector<Later> later;
};

// The answer to one command line (already trimmed, not empty), with its effect on state.
Reply respond(ModuleState& state, const Scenario& scenario, std::string_view line);

// "\r\n<line>\r\n"
std::string frame_line(std::string_view line);
// The information lines and the final result as they go on the wire.
std::string frame_answer(const Reply& reply);

}  // namespace talvero::sim::detail
