/*
 * Reads a transcript in one pass, turning module lines into writes with CR LF framing and host
 * lines into new exchanges. The position in the session, the list now being filled and the pause
 * gathered so far carry over from line to line. A command opens an answer, its final result closes
 * it, and what follows is kept apart until the next command. Data announced by a line is consumed
 * at once by its byte count, without being read as dialogue.
 */
#include "tools/modem/replay/transcript.h"

#include "tools/modem/base/at_text.h"
#include "tools/modem/replay/line_shapes.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace talvero::sim::detail {

using Millis = std::chrono::milliseconds;

void read_transcript(const std::vector<std::string_view>& lines, Recording& rec)
{
    enum class Where { opening, answer, after };
    Where where = Where::opening;
    Millis wait{0};
    bool in_block = false;  // the previous module line was an information line, no blank since
    std::vector<ReplayWrite>* target = &rec.opening;

    // Takes the pending wait as the write's delay and clears it, so a pause is spent once, on the
    // first module line after it.
    auto add = [&](std::string bytes, std::string final_result, std::string line) {
        ReplayWrite w{wait, std::move(bytes), std::move(final_result), {}};
        // +SHREAD and its data come after the read's OK but are its answer, not lines of
        // the module's own accord.
        if (where != Where::answer && !line.empty() && !data_announced(line)) w.unsolicited = std::move(line);
        wait = Millis(0);
        target->push_back(std::move(w));
    };

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t number = i + 1;
        const std::string_view t = trim(lines[i]);
        if (t.empty()) {
            in_block = false;
            continue;
        }
        if (t.starts_with("#")) {
            const std::string_view directive = trim(t.substr(1));
            if (istarts_with(directive, "wait")) {
                const std::string n(trim(directive.substr(4)));
                char* end = nullptr;
                const double s = std::strtod(n.c_str(), &end);
                // An empty n needs its own test, because strtod then stops at the terminator just
                // as it does after a full number. Writing !(s >= 0) instead of s < 0 also turns
                // away NaN.
                if (n.empty() || *end != '\0' || !(s >= 0) || !std::isfinite(s))
                    throw ReplayError(
                        at_line(rec.name, number, "\"# wait\" needs a number of seconds, got \"" + n + "\""));
                // A day at most before one line, so that no sum of waits runs out of range.
                constexpr double kLongestWait = 86400;
                // Counted in milliseconds with what is already pending: after 86000 s, "# wait
                // 500" makes 86500000, over the limit of 86400000, and throws.
                if (s > kLongestWait || wait.count() + s * 1000 > kLongestWait * 1000)
                    throw ReplayError(at_line(rec.name, number,
                                              "\"# wait\" adds up to more than a day (86400 s) before the "
                                              "module's next line, with \"" +
                                                  n + "\""));
                wait += Millis(static_cast<long long>(std::llround(s * 1000)));
            }
            continue;
        }
        if (istarts_with(t, "AT")) {
            if (wait.count() > 0 && where != Where::opening) {
                // A wait before a command is a pause of the host's; the module has none.
                wait = Millis(0);
            }
            rec.exchanges.push_back(ReplayExchange{std::string(t), number, false, {}, {}});
            // The push_back above may move the exchanges in memory, so the pointer has to be taken
            // again after it.
            target = &rec.exchanges.back().answer;
            where = Where::answer;
            in_block = false;
            continue;
        }
        const std::string line(t);
        if (is_final_result(line)) {
            add("\r\n" + line + "\r\n", line, {});
            in_block = false;
            // A final result before any command leaves the state alone and stays in the opening;
            // one after the answer has ended stays in the after list.
            if (where == Where::answer) {
                where = Where::after;
                target = &rec.exchanges.back().after;
            }
            continue;
        }
        // Lines in a block share their breaks: "+A" and "+B" in a row go out as
        // "\r\n+A\r\n+B\r\n", while a blank line between them gives "+B" its own leading CR LF.
        add((in_block ? "" : "\r\n") + line + "\r\n", {}, line);
        in_block = true;
        if (const auto n = data_announced(line); n && *n > 0) {
            // The data: the lines that make up the announced count, joined with LF (as
            // most servers send text) or else with CR LF.
            std::vector<std::string> data;
            std::size_t j = i + 1;
            std::optional<std::string> bytes;
            // With lines "ab" and "cd", a count of 5 fits LF (2+1+2) and a count of 6 fits CR LF
            // (2+2+2), unless a blank line follows, which LF then takes as the sixth byte.
            for (const std::string_view sep : {std::string_view("\n"), std::string_view("\r\n")}) {
                data.clear();
                std::size_t total = 0;
                for (j = i + 1; j < lines.size(); ++j) {
                    // Lines are measured untrimmed, and blank, "#" and AT lines count as data
                    // here. The separator depends on data.empty(), not on total, so that a blank
                    // first line still gets its break.
                    const std::size_t grown = total + (data.empty() ? 0 : sep.size()) + lines[j].size();
                    if (grown > *n) break;
                    data.emplace_back(lines[j]);
                    total = grown;
                    if (total == *n) {
                        ++j;
                        break;
                    }
                }
                if (total == *n && !data.empty()) {
                    std::string joined;
                    for (std::size_t k = 0; k < data.size(); ++k)
                        joined.append(k ? sep : std::string_view()).append(data[k]);
                    bytes = std::move(joined);
                    break;
                }
            }
            if (!bytes)
                throw ReplayError(at_line(rec.name, number,
                                          "\"" + line + "\" announces " + std::to_string(*n) +
                                              " bytes, but no run of the lines after it makes that many "
                                              "(joined with LF or with CR LF)"));
            ReplayWrite w{Millis(0), *bytes + "\r\n", {}, {}};
            target->push_back(std::move(w));
            // j is the first line after the data, and the loop's own ++i steps onto it.
            i = j - 1;
            in_block = false;
        }
    }
}

}  // namespace talvero::sim::detail
