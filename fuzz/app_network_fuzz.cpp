// The app network's two readers against a checker written apart from them: AT+CNACT?'s
// answer shows context 0 active when one of its lines (split at CR and LF, at most 256
// characters), trimmed of spaces and tabs, is "+CNACT: 0,1" or begins "+CNACT: 0,1,"; the
// scanner reports the first complete line, trimmed, that is "+APP PDP: 0,ACTIVE" or
// "+APP PDP: 0,DEACTIVE", and gives the same report however the text is cut into pieces.
// The input's first byte chooses the piece size.

#include "fuzz/fuzz_check.h"
#include "procedures/app_network.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

using namespace talvero;
using procedures::AppNetworkReport;

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Calls fn on each line; complete_only leaves out a last line without its break.
template <typename Fn>
void each_line(std::string_view text, bool complete_only, Fn&& fn)
{
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t brk = text.find_first_of("\r\n", at);
        if (brk == std::string_view::npos) {
            if (!complete_only && at < text.size()) fn(text.substr(at));
            return;
        }
        fn(text.substr(at, brk - at));
        at = brk + 1;
    }
}

bool listed_active(std::string_view answer)
{
    bool active = false;
    each_line(answer, false, [&](std::string_view line) {
        if (line.size() > 256) return;
        line = trimmed(line);
        if (line == "+CNACT: 0,1" || line.substr(0, 12) == "+CNACT: 0,1,") active = true;
    });
    return active;
}

AppNetworkReport first_report(std::string_view text)
{
    AppNetworkReport report = AppNetworkReport::none;
    each_line(text, true, [&](std::string_view line) {
        if (report != AppNetworkReport::none || line.size() > 256) return;
        line = trimmed(line);
        if (line == "+APP PDP: 0,ACTIVE") report = AppNetworkReport::active;
        if (line == "+APP PDP: 0,DEACTIVE") report = AppNetworkReport::deactive;
    });
    return report;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 13 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    if (procedures::app_network_listed_active(text) != listed_active(text)) {
        fuzz::print_escaped("answer", text);
        fuzz::fail("app_network_listed_active disagrees with the checker");
    }

    procedures::AppNetworkScanner scanner;
    AppNetworkReport got = AppNetworkReport::none;
    for (std::size_t at = 0; at < text.size() && got == AppNetworkReport::none; at += piece) {
        got = scanner.feed(text.substr(at, piece));
    }
    if (got != first_report(text)) {
        fuzz::print_escaped("text", text);
        std::fprintf(stderr, "  piece %zu: scanner %d, checker %d\n", piece, static_cast<int>(got),
                     static_cast<int>(first_report(text)));
        fuzz::fail("AppNetworkScanner disagrees with the checker");
    }
    return 0;
}
