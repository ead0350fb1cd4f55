/*
 * Recognises a line break from the one to three bytes at a position and gives its length.
 */
#include "text/line_breaks.h"

namespace talvero::text {

std::size_t line_break_at(std::string_view text, std::size_t i)
{
    const std::size_t n = text.size();
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // Read without a bounds check, so i must be less than the text's size.
    const unsigned char c = byte(i);
    if (c == '\r') return (i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
    if (c == '\n' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E) return 1;
    if (c == 0xC2 && i + 1 < n && byte(i + 1) == 0x85) return 2;  // U+0085
    if (c == 0xE2 && i + 2 < n && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9))
        return 3;  // U+2028, U+2029
    return 0;
}

}  // namespace talvero::text
