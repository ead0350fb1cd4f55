/*
 * Reads the system clock as broken-down local time for stamping log lines, and gives each kind of
 * line its fixed label.
 */
#include "text/log_record.h"

#include <ctime>

namespace talvero::text {

std::tm local_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    // Windows takes the destination first, POSIX the source.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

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

}  // namespace talvero::text
