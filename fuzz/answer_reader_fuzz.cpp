// explain_answer on any bytes, as a line of the log may hold: it never reads past the line or
// loops on it, and what it gives is fit for a tooltip. A meaning has a title that names the
// answer the line begins with, at least one fact and one source, facts of one line each, and
// text that is well-formed UTF-8 with no control character but the line feeds between lines.
// The same line gives the same meaning every time, whatever spaces or tabs stand around it.

#include "explain/answer.h"
#include "fuzz/fuzz_check.h"
#include "text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace talvero;

namespace {

[[noreturn]] void fail_with(std::string_view line, const char* what)
{
    fuzz::print_escaped("line", line);
    fuzz::fail(what);
}

std::string text_of(std::string_view line)
{
    const auto meaning = explain::explain_answer(line);
    return meaning ? explain::to_text(*meaning) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto meaning = explain::explain_answer(line);
    if (!meaning) {
        if (size + 2 <= explain::kLongestAnswer && !text_of(" " + std::string(line) + "\t").empty())
            fail_with(line, "spaces around a line that gives nothing give a meaning");
        return 0;
    }
    if (size > explain::kLongestAnswer) fail_with(line, "a line longer than kLongestAnswer was read");

    // The title begins with the answer's name, up to its colon, which the line begins with
    // once its spaces are trimmed; an answer of one bare word (DOWNLOAD) is that word alone.
    const std::size_t colon = meaning->title.find(':');
    if (colon == std::string::npos) fail_with(line, "a title without the answer's name");
    const std::string_view name = std::string_view(meaning->title).substr(0, colon + 1);
    const std::size_t first = line.find_first_not_of(" \t");
    const std::size_t last = line.find_last_not_of(" \t");
    const bool named = first != std::string_view::npos &&
                       (line.substr(first, name.size()) == name ||
                        line.substr(first, last - first + 1) == name.substr(0, name.size() - 1));
    if (!named) fail_with(line, "the title names an answer the line does not begin with");
    if (meaning->facts.empty() || meaning->sources.empty())
        fail_with(line, "a meaning without facts or sources");
    for (const std::string& fact : meaning->facts) {
        if (fact.empty() || fact.find('\n') != std::string::npos)
            fail_with(line, "a fact empty or of two lines");
    }
    for (const explain::Source& source : meaning->sources) {
        if (source.document.empty() || source.section.empty())
            fail_with(line, "a source without its section");
    }

    const std::string text = explain::to_text(*meaning);
    if (text::find_ill_formed(text) != std::string::npos)
        fail_with(line, "the meaning is not well-formed UTF-8");
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b < 0x20 && b != '\n') || b == 0x7F) fail_with(line, "a control character in the meaning");
    }
    if (text_of(line) != text) fail_with(line, "the same line gave another meaning");
    if (size + 2 <= explain::kLongestAnswer && text_of("\t" + std::string(line) + " ") != text)
        fail_with(line, "spaces around the line changed its meaning");
    return 0;
}
