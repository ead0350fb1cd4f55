#include "text/log_record.h"

namespace talvero::text {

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
