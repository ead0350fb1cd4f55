// split_lines on well-formed text: the pieces, each followed by the break found after it
// in the text, give the text back; no piece holds a break; only the last piece may end
// the text without a break, and a break at the very end opens no empty line.

#include "console/log_format.h"
#include "fuzz/fuzz_check.h"
#include "text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace talvero;

namespace {

bool is_break(char32_t cp)
{
    switch (cp) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
    }
}

// Length in bytes of the line break at text[pos], 0 when there is none. CR LF is one.
std::size_t break_at(std::string_view text, std::size_t pos)
{
    if (pos >= text.size()) return 0;
    if (text.substr(pos, 2) == "\r\n") return 2;
    std::size_t next = pos;
    return is_break(text::next_code_point(text, next)) ? next - pos : 0;
}

[[noreturn]] void fail(std::string_view text, std::size_t at, const char* what)
{
    fuzz::print_escaped("text", text);
    std::fprintf(stderr, "  at piece %zu\n", at);
    fuzz::fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = text::decode_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto lines = console::split_lines(text);

    if (text.empty() != lines.empty()) fail(text, 0, "an empty text gives no line, any other at least one");

    std::size_t pos = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view piece = lines[i];
        // No piece starts at the very end: a break there opens no empty line.
        if (pos >= text.size()) fail(text, i, "a piece starts at the end of the text");
        // The pieces are views of the text, in order, each starting where the text
        // stands after the previous piece and its break.
        if (piece.data() != text.data() + pos)
            fail(text, i, "a piece does not start where the previous break ended");
        if (piece.size() > text.size() - pos) fail(text, i, "a piece runs past the end of the text");
        if (text::find_ill_formed(piece) != std::string_view::npos) fail(text, i, "a piece cuts a character");
        for (std::size_t k = 0; k < piece.size();) {
            if (is_break(text::next_code_point(piece, k))) fail(text, i, "a piece holds a line break");
        }
        pos += piece.size();
        const std::size_t brk = break_at(text, pos);
        if (i + 1 < lines.size()) {
            if (brk == 0) fail(text, i, "a piece other than the last is not followed by a break");
        } else if (pos + brk != text.size()) {
            // The last piece runs to the end of the text, or to a break that ends it.
            fail(text, i, "text is left after the last piece and its break");
        }
        pos += brk;
    }
    if (pos != text.size()) fail(text, lines.size(), "the pieces and breaks do not cover the text");
    return 0;
}
