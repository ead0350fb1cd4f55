// Utf8Decoder fed in chunks gives what decode_utf8 gives for the whole, always well
// formed, and leaves well-formed input as it was; find_ill_formed agrees with a check
// written from the bit patterns.
//
// Input: one byte n (its low three bits), then n chunk lengths of one byte each (0-16),
// then the bytes to decode, cut into chunks of those lengths in turn. With n = 0 or
// only zero lengths, the bytes go in as one chunk.

#include "fuzz/fuzz_check.h"
#include "text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace talvero;

namespace {

// Well-formed UTF-8 checked from the bit patterns and code point ranges, apart from the
// table the decoder uses: no overlong form, no surrogate, nothing above U+10FFFF.
bool well_formed(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            len = 1;
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (s.size() - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.empty()) return 0;
    const std::size_t n = static_cast<unsigned char>(input[0]) & 7u;
    input.remove_prefix(1);
    if (input.size() < n) return 0;
    std::vector<std::size_t> lengths;
    bool any_nonzero = false;
    for (std::size_t i = 0; i < n; ++i) {
        lengths.push_back(static_cast<unsigned char>(input[i]) % 17u);
        any_nonzero = any_nonzero || lengths.back() != 0;
    }
    input.remove_prefix(n);
    if (!any_nonzero) lengths.assign(1, input.size());

    text::Utf8Decoder decoder;
    std::string chunked;
    std::size_t pos = 0;
    std::size_t turn = 0;
    // An empty chunk (length 0) is a read that brought nothing; it must change nothing.
    while (pos < input.size()) {
        const std::string_view chunk = input.substr(pos, lengths[turn++ % lengths.size()]);
        chunked += decoder.decode(chunk);
        pos += chunk.size();
        if (decoder.pending() > 3) {
            fuzz::print_escaped("input", input);
            fuzz::fail("the decoder holds more than an incomplete sequence (3 bytes)");
        }
    }
    chunked += decoder.finish();
    if (decoder.pending() != 0) fuzz::fail("finish() left bytes pending");

    const std::string whole = text::decode_utf8(input);
    if (chunked != whole) {
        fuzz::print_escaped("input", input);
        fuzz::print_escaped("in chunks", chunked);
        fuzz::print_escaped("whole", whole);
        fuzz::fail("decoding in chunks differs from decoding the whole");
    }
    if ((text::find_ill_formed(input) == std::string_view::npos) != well_formed(input)) {
        fuzz::print_escaped("input", input);
        fuzz::fail("find_ill_formed disagrees with the bit-pattern check");
    }
    if (text::find_ill_formed(whole) != std::string_view::npos || !well_formed(whole)) {
        fuzz::print_escaped("input", input);
        fuzz::print_escaped("output", whole);
        fuzz::fail("the decoded text is not well-formed UTF-8");
    }
    if (text::find_ill_formed(input) == std::string_view::npos && whole != input) {
        fuzz::print_escaped("input", input);
        fuzz::print_escaped("output", whole);
        fuzz::fail("well-formed input did not come out unchanged");
    }
    // U+FFFD is well formed, so decoding the output again changes nothing.
    if (text::decode_utf8(whole) != whole) {
        fuzz::print_escaped("output", whole);
        fuzz::fail("decoding the decoded text changed it");
    }
    return 0;
}
