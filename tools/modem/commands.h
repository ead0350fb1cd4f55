#pragma once
// The module's command set: what each command line changes and what it answers. No I/O and
// no clock here; the module (module.cpp) applies the delays and writes the bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/modem/rtc.h"
#include "tools/modem/scenario.h"

namespace talvero::sim::detail {

struct Context {
    std::string type = "IP";
    std::string apn;
    bool active = false;
};

// One of AT+CSSLCFG's six contexts, as set since power-up (the manual saves none of it).
struct TlsContext {
    int sslversion = 0;
    bool ignore_rtc_time = false;
    std::string sni;  // the server name sent in the handshake; empty: none
};

struct ModuleState {
    bool echo = true;
    int cmee = 0;
    int unsynced_ats = 0;
    int csq_polls = 0;
    bool camped = true;  // the signal is there (or an attach completed the search)
    bool attached = true;
    std::map<std::string, int> reg_urc_mode;  // "+CREG" etc. -> n of AT+CREG=n
    // Where the registration steps stand: its step, the polls shown of that step, and the
    // queries answered in the present poll (a second query of one of them starts the next).
    std::size_t reg_step = 0;
    int reg_polls = 0;
    std::set<std::string> reg_asked;
    std::map<int, Context> contexts;  // by cid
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

    bool files_open = false;  // between AT+CFSINIT and AT+CFSTERM
    std::array<TlsContext, 6> tls{};
    bool sh_ssl_set = false;  // AT+SHSSL since power-up: the HTTPS client's context and CA
    int sh_ssl_context = 0;
    std::string sh_ssl_ca;
    std::string sh_ssl_cert;
    // The clock reads clock.local plus the time since clock_from.
    ClockSetting clock{kPowerUpTime, 0};
    Clock::time_point clock_from{};

    // The time of the command or later line being handled; set by the caller, so that
    // the command set itself reads no clock.
    Clock::time_point now{};

    static ModuleState power_up(const Scenario& scenario, Clock::time_point at = {});
};

// An unsolicited line the command leads to, sent a delay after the command's answer.
// fire runs first and may drop the line (a request superseded in the meantime).
struct Later {
    std::string delay_key;  // empty: written together with the answer
    std::string line;
    std::function<bool(ModuleState&)> fire;
};

struct Download;

struct Reply {
    std::string delay_key;  // in Scenario::delays: the time to the final result
    // Unsolicited lines the command's work led to, written just before its answer (a
    // registration that changed: "+CEREG: 5").
    std::vector<std::string> unsolicited_first;
    std::vector<std::string> info;  // information lines
    std::string final_result;       // "OK", "ERROR", "+CME ERROR: ..."; none after a prompt
    std::string data;               // raw bytes after the final result
    std::string data_delay_key;     // in Scenario::delays: the gap from the result to data
    std::vector<Later> later;
    // After its prompt ("DOWNLOAD"), the command takes raw bytes from the host.
    std::shared_ptr<const Download> download;
};

// Bytes the host sends after a prompt: exactly size of them, counted from the moment the
// prompt has been written (what came before is command-line input as usual), neither echoed
// nor read as lines. finish gives the final result once the last one has come; if they have
// not all come within `within`, the answer is ERROR and they are dropped.
struct Download {
    std::size_t size = 0;
    Millis within{0};
    std::function<Reply(ModuleState&, const std::string& bytes)> finish;
};

// The answer to one command line (already trimmed, not empty), with its effect on state.
Reply respond(ModuleState& state, const Scenario& scenario, std::string_view line);

// "\r\n<line>\r\n"
std::string frame_line(std::string_view line);
// The information lines and the final result as they go on the wire.
std::string frame_answer(const Reply& reply);

}  // namespace talvero::sim::detail
