#include "procedures/app_network.h"

#include "text/answer_contexts.h"
#include "text/answer_fields.h"

namespace talvero::procedures {

bool app_network_listed_active(std::string_view answer)
{
    LineScanner lines;
    std::string whole(answer);
    whole += '\n';  // the answer is whole: its last line counts without a break
    return lines.feed(whole, [&](std::string_view line) {
        // Only the context and its status are looked at, as the module writes them: the
        // address may be missing.
        const auto c = text::read_cnact(text::trim(line), text::CnactReading::context_and_status);
        return c && c->index == 0 && c->status == 1;
    });
}

AppNetworkReport AppNetworkScanner::feed(std::string_view piece)
{
    AppNetworkReport report = AppNetworkReport::none;
    lines_.feed(piece, [&](std::string_view line) {
        const auto pdp = text::read_app_pdp(text::trim(line), text::Spacing::as_written);
        if (pdp && pdp->index == 0)
            report = pdp->active ? AppNetworkReport::active : AppNetworkReport::deactive;
        return report != AppNetworkReport::none;
    });
    return report;
}

}  // namespace talvero::procedures
