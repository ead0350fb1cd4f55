#include "procedures/app_network.h"

namespace talvero::procedures {

namespace {

std::string_view trim_spaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool app_network_listed_active(std::string_view answer)
{
    constexpr std::string_view kActive = "+CNACT: 0,1";
    LineScanner lines;
    std::string text(answer);
    text += '\n';  // the answer is whole: its last line counts without a break
    return lines.feed(text, [&](std::string_view line) {
        line = trim_spaces(line);
        return line.substr(0, kActive.size()) == kActive &&
               (line.size() == kActive.size() || line[kActive.size()] == ',');
    });
}

AppNetworkReport AppNetworkScanner::feed(std::string_view piece)
{
    AppNetworkReport report = AppNetworkReport::none;
    lines_.feed(piece, [&](std::string_view line) {
        line = trim_spaces(line);
        if (line == "+APP PDP: 0,ACTIVE")
            report = AppNetworkReport::active;
        else if (line == "+APP PDP: 0,DEACTIVE")
            report = AppNetworkReport::deactive;
        return report != AppNetworkReport::none;
    });
    return report;
}

}  // namespace talvero::procedures
