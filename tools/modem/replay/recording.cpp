/*
 * Settles which of two formats a recorded session is in and hands its lines to the matching
 * reader, which fills in the opening and the exchanges. The name is set before the reader runs,
 * since the readers put it in their error messages. A result without exchanges is refused,
 * whichever reader ran.
 */
#include "tools/modem/replay/recording.h"

#include "tools/modem/base/at_text.h"
#include "tools/modem/base/read_file.h"
#include "tools/modem/replay/line_shapes.h"
#include "tools/modem/replay/transcript.h"
#include "tools/modem/replay/window_log.h"

namespace talvero::sim {

Recording parse_recording(std::string_view text, const std::string& name)
{
    Recording rec;
    rec.name = name;
    // Left in place, the mark would hide the "[" or "AT" that the first line is recognised by.
    if (text.starts_with("\xEF\xBB\xBF"))  // a byte order mark, as some Windows editors save
        text.remove_prefix(3);
    const auto lines = detail::file_lines(text);
    rec.form = Recording::Form::transcript;
    // One line decides, so a log line further down does not change the form; with only blanks and
    // comments it stays a transcript.
    for (const auto& l : lines) {
        const std::string_view t = trim(l);
        if (t.empty() || t.starts_with("#")) continue;
        if (detail::looks_like_log_line(l)) rec.form = Recording::Form::log;
        break;
    }
    if (rec.form == Recording::Form::log)
        detail::read_window_log(lines, rec);
    else
        detail::read_transcript(lines, rec);
    if (rec.exchanges.empty())
        throw ReplayError(name + ": no command lines (" +
                          (rec.form == Recording::Form::log ? std::string("no TX lines in the log")
                                                            : std::string("no line starts with AT")) +
                          "), so there is nothing to answer");
    return rec;
}

Recording load_recording(const std::string& path)
{
    std::string why;
    const auto text = read_whole_file(path, why);
    if (!text) throw ReplayError(why);
    return parse_recording(*text, path);
}

}  // namespace talvero::sim
