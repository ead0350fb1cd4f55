#pragma once
// Reading the body of an HTTP answer the module holds: AT+SHREAD, then its data, taken by
// count in the read's own turn. A module refuses a read sent before the request's result
// (+SHREQ: "<method>",<status>,<length>) and one longer than the body it holds; the read is
// then made again, sized to the result.

#include "procedures/http_result.h"
#include "procedures/steps.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace talvero::procedures {

// The most one read asks for, and the body length the module is asked to keep
// (AT+SHCONF="BODYLEN"): some firmware refuses 2048 (SIM7000E firmware refused 1024 and
// took 64; a driver library gives 1024 as the SIM7070G's maximum), and then 1024 is asked for.
inline constexpr std::uint64_t kReadWindow = 2048;
inline constexpr std::uint64_t kSmallReadWindow = 1024;

std::string read_command(std::uint64_t length);

// How a read came out.
enum class ReadEnd {
    body,     // its data came whole
    refused,  // ERROR: the module holds no answer yet, or less than asked for
    no_body,  // anything else: not answered, the data short or missing (said in the log)
};

// AT+SHREAD=0,<length>, and once it is answered OK its "+SHREAD: <n>" line and n bytes,
// before anything else is sent. WARN lines say when the count or the data do not come.
ReadEnd read_body(Steps& s, std::uint64_t length);

// The same for a read command as typed (any start), of length bytes.
ReadEnd read_body(Steps& s, std::string_view cmd, std::uint64_t length);

// The length a command line reads when it is a read, AT+SHREAD=<start>,<length> (white
// space at its ends and the command's case as the module takes them); nullopt otherwise.
std::optional<std::uint64_t> read_length(std::string_view cmd);

// The request's result, heard from before the request is sent until it has come: it comes
// after the request's OK (with it, after a refused read, or later), and other commands may
// go meanwhile.
class ResultListener {
public:
    explicit ResultListener(link::AtExchange& at);
    // The result, waiting for it (sending nothing) until the request's own limit from
    // requested_at has passed; nullopt when it has not come by then or the procedure is over.
    std::optional<HttpResult> wait(Steps& s, std::chrono::steady_clock::time_point requested_at);

private:
    HttpResultScanner scanner_;
    std::optional<HttpResult> result_;
    std::unique_ptr<link::AtExchange::Listener> listener_;
};

// After a read refused before the result: the read once more, sized to the result (at most
// window bytes), tried again after a pause while refused, SIZED_READ_TRIES times in all.
// true when the body came whole or the result gave a length of 0.
bool read_after_result(Steps& s, ResultListener& result, std::chrono::steady_clock::time_point requested_at,
                       std::uint64_t window);

}  // namespace talvero::procedures
