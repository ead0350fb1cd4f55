#include "console/log_format.h"

#include <ctime>

namespace talvero::console {

std::string_view kind_name(LogKind kind)
{
    switch (kind) {
    case LogKind::Info: return "INFO";
    case LogKind::Tx: return "TX";
    case LogKind::Rx: return "RX";
    case LogKind::Warn: return "WARN";
    case LogKind::Error: return "ERROR";
    }
    return "INFO";
}

std::string timestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buf, n);
}

std::string format_line(std::string_view stamp, LogKind kind, std::string_view msg)
{
    const std::string_view name = kind_name(kind);
    std::string line;
    line.reserve(stamp.size() + name.size() + msg.size() + 6);
    line.append("[").append(stamp).append("] [").append(name).append("] ").append(msg);
    return line;
}

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t brk = 0;  // length of the break at i, 0 if none
        if (c == '\r') {
            brk = (i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
        } else if (c == '\n' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E) {
            brk = 1;
        } else if (c == 0xC2 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            brk = 2;  // U+0085
        } else if (c == 0xE2 && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            brk = 3;  // U+2028, U+2029
        }
        if (brk == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += brk;
        start = i;
    }
    if (start < n) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace talvero::console
