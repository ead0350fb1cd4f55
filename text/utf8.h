#pragma once
// UTF-8 handling for bytes from the line and for command lines.

#include <cstddef>
#include <string>
#include <string_view>

namespace talvero::text {

inline constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";  // U+FFFD

// Decodes the byte stream of one connection into well-formed UTF-8. An incomplete
// sequence at the end of a chunk (at most 3 bytes) is kept and completed by the next
// chunk, so a character split across two reads arrives whole. Ill-formed bytes become
// U+FFFD, one per maximal subpart (the Unicode standard's recommended practice).
class Utf8Decoder {
public:
    std::string decode(std::string_view bytes);

    // The connection has ended: an incomplete sequence still held becomes one U+FFFD.
    std::string finish();

    std::size_t pending() const { return pending_.size(); }

private:
    std::string pending_;
};

// Decodes a complete byte string on its own (no carry-over).
std::string decode_utf8(std::string_view bytes);

// Returns the offset of the first byte that is not part of a well-formed sequence, or
// npos when the whole text is well formed.
std::size_t find_ill_formed(std::string_view text);

// Decodes one code point of well-formed UTF-8 at text[pos]; advances pos. Ill-formed
// input yields U+FFFD and advances by one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos);

void append_utf8(std::string& out, char32_t cp);

// White space as a command line's ends are trimmed of: space, tab, CR, LF, VT, FF,
// U+001C to U+001F and every other Unicode white-space character.
bool is_unicode_space(char32_t cp);

std::string_view trim_unicode_space(std::string_view text);

}  // namespace talvero::text
