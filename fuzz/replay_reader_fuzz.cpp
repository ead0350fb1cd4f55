// The replay's file reader on any bytes, as a file given to --replay is outside input: in
// either form (a log copied from the window, a plain transcript) it reads the file or
// refuses it with the file's name and a line of it ("<name>:<line>: ..."; a file without a
// single command is refused as a whole), and nothing else: no other exception, no crash, no
// hang. What it reads plays: each recorded command, sent in turn, takes its recorded
// answer, and the recording then ends.

#include "fuzz/fuzz_check.h"
#include "tools/modem/replay/player.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

using namespace talvero;

namespace {

constexpr const char* kName = "recording";

[[noreturn]] void fail(std::string_view text, const std::string& detail, const char* what)
{
    fuzz::print_escaped("file", text);
    if (!detail.empty()) fuzz::print_escaped("detail", detail);
    fuzz::fail(what);
}

// Lines as the reader counts them: split at LF, a last line without one counted too.
std::size_t line_count(std::string_view text)
{
    std::size_t n = 0;
    for (char c : text) n += c == '\n';
    return n + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

bool is_space(char c)
{
    return static_cast<unsigned char>(c) <= ' ';  // as the reader trims
}

void check_refusal(std::string_view text, const std::string& message)
{
    const std::string head = std::string(kName) + ":";
    if (message.rfind(head, 0) != 0) fail(text, message, "a refusal does not begin with the file's name");
    const std::string_view rest = std::string_view(message).substr(head.size());
    if (rest.rfind(" no command lines", 0) == 0) return;  // the file as a whole
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits > 9 || rest.substr(digits, 2) != ": ")
        fail(text, message, "a refusal names no line");
    const std::size_t line = std::stoul(std::string(rest.substr(0, digits)));
    if (line < 1 || line > line_count(text))
        fail(text, message, "a refusal names a line the file does not have");
}

void check_recording(std::string_view text, const sim::Recording& rec)
{
    if (rec.exchanges.empty()) fail(text, {}, "a recording read without a command");
    const std::size_t lines = line_count(text);
    for (const auto& ex : rec.exchanges) {
        if (ex.command.empty() || is_space(ex.command.front()) || is_space(ex.command.back()))
            fail(text, ex.command, "a recorded command is empty or not trimmed");
        if (ex.source_line < 1 || ex.source_line > lines)
            fail(text, ex.command, "a recorded command names a line the file does not have");
        if (rec.form == sim::Recording::Form::transcript &&
            !(ex.command.size() >= 2 && (ex.command[0] == 'A' || ex.command[0] == 'a') &&
              (ex.command[1] == 'T' || ex.command[1] == 't')))
            fail(text, ex.command, "a transcript's command does not begin with AT");
        for (const auto* writes : {&ex.answer, &ex.after}) {
            for (const auto& w : *writes) {
                if (w.delay.count() < 0) fail(text, w.bytes, "a write waits a negative time");
            }
        }
    }
    for (const auto& w : rec.opening) {
        if (w.delay.count() < 0) fail(text, w.bytes, "an opening line waits a negative time");
    }

    auto shared = std::make_shared<const sim::Recording>(rec);
    sim::ReplayOptions options;
    options.report = [](const std::string&) {};
    sim::ReplayPlayer player(shared, options);
    (void)player.opening();
    for (const auto& ex : rec.exchanges) {
        const sim::ReplayStep step = player.next(ex.command);
        if (step.kind != sim::ReplayStep::Kind::answer)
            fail(text, ex.command, "a recorded command is not answered");
    }
    if (!player.finished() || player.next("AT").kind != sim::ReplayStep::Kind::fallback)
        fail(text, {}, "the recording does not end after its last command");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sim::Recording rec;
    try {
        rec = sim::parse_recording(text, kName);
    } catch (const sim::ReplayError& e) {
        check_refusal(text, e.what());
        return 0;
    }
    check_recording(text, rec);
    return 0;
}
