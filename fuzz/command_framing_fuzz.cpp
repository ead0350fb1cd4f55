// frame_command: the input trimmed of Unicode white space at both ends, then CR LF.
// What was trimmed is white space, what is left neither starts nor ends with it, framing
// the framed body again gives the same line, and well-formed input stays well formed.

#include "fuzz/fuzz_check.h"
#include "link/at_exchange.h"
#include "text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace talvero;

namespace {

// True when every code point of text[from, to) is white space (decoding in the context
// of the whole text, as the trimming does).
bool all_space(std::string_view text, std::size_t from, std::size_t to)
{
    std::size_t pos = from;
    while (pos < to) {
        if (!text::is_unicode_space(text::next_code_point(text, pos))) return false;
    }
    return pos == to;
}

[[noreturn]] void fail(std::string_view cmd, std::string_view line, const char* what)
{
    fuzz::print_escaped("command", cmd);
    fuzz::print_escaped("line", line);
    fuzz::fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view cmd(reinterpret_cast<const char*>(data), size);
    const std::string line = link::frame_command(cmd);

    if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) {
        fail(cmd, line, "the line does not end with CR LF");
    }
    const std::string_view body = std::string_view(line).substr(0, line.size() - 2);
    const std::string_view trimmed = text::trim_unicode_space(cmd);
    if (body != trimmed) fail(cmd, line, "the line is not the trimmed command");

    // The trimmed text is a view into the command: all before and after it is white space.
    if (trimmed.data() < cmd.data() || trimmed.data() + trimmed.size() > cmd.data() + cmd.size()) {
        fail(cmd, line, "the trimmed text is not part of the command");
    }
    const auto begin = static_cast<std::size_t>(trimmed.data() - cmd.data());
    const std::size_t end = begin + trimmed.size();
    if (!all_space(cmd, 0, begin))
        fail(cmd, line, "something other than white space was trimmed at the start");
    if (!all_space(cmd, end, cmd.size()))
        fail(cmd, line, "something other than white space was trimmed at the end");

    if (!body.empty()) {
        std::size_t pos = 0;
        if (text::is_unicode_space(text::next_code_point(body, pos))) {
            fail(cmd, line, "the line starts with white space");
        }
        char32_t last = 0;
        for (pos = 0; pos < body.size();) last = text::next_code_point(body, pos);
        if (text::is_unicode_space(last)) fail(cmd, line, "the line ends with white space before CR LF");
    }

    if (text::find_ill_formed(cmd) == std::string_view::npos &&
        text::find_ill_formed(line) != std::string_view::npos) {
        fail(cmd, line, "well-formed input gave an ill-formed line");
    }
    if (link::frame_command(body) != line) fail(cmd, line, "framing the framed text again changed it");
    return 0;
}
