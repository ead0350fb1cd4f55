#include "text/utf8.h"

namespace talvero::text {
namespace {

// Length of the sequence a lead byte starts and the range its second byte must lie in
// (the well-formed sequences of the Unicode standard, table 3-7). Length 0: no lead byte.
struct Lead {
    int length;
    unsigned char lo;
    unsigned char hi;
};

Lead lead_of(unsigned char b)
{
    if (b < 0x80) return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Decodes text into out. When hold_tail is set, an incomplete but so far valid sequence
// at the very end is not replaced but returned as the number of bytes left over.
std::size_t decode_into(std::string& out, std::string_view text, bool hold_tail)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            // Plain ASCII runs are the common case: copy them in one go.
            std::size_t j = i + 1;
            while (j < n && static_cast<unsigned char>(text[j]) < 0x80) ++j;
            out.append(text.substr(i, j - i));
            i = j;
            continue;
        }
        const Lead lead = lead_of(b);
        if (lead.length == 0) {
            out.append(kReplacementChar);
            ++i;
            continue;
        }
        // Take continuation bytes as long as they fit the sequence.
        std::size_t j = i + 1;
        int have = 1;
        while (have < lead.length && j < n) {
            const auto c = static_cast<unsigned char>(text[j]);
            const bool fits = have == 1 ? (c >= lead.lo && c <= lead.hi) : (c >= 0x80 && c <= 0xBF);
            if (!fits) break;
            ++j;
            ++have;
        }
        if (have == lead.length) {
            out.append(text.substr(i, j - i));
        } else if (j == n && hold_tail) {
            return n - i;  // may still be completed by the next chunk
        } else {
            out.append(kReplacementChar);  // one for the whole maximal subpart
        }
        i = j;
    }
    return 0;
}

}  // namespace

std::string Utf8Decoder::decode(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + 4);
    std::string_view input = bytes;
    std::string joined;
    if (!pending_.empty()) {
        joined = pending_ + std::string(bytes);
        input = joined;
    }
    const std::size_t held = decode_into(out, input, true);
    pending_.assign(input.substr(input.size() - held));
    return out;
}

std::string Utf8Decoder::finish()
{
    if (pending_.empty()) return {};
    pending_.clear();
    return std::string(kReplacementChar);
}

std::string decode_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    decode_into(out, bytes, false);
    return out;
}

std::size_t find_ill_formed(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const Lead lead = lead_of(static_cast<unsigned char>(text[i]));
        if (lead.length == 0 || i + static_cast<std::size_t>(lead.length) > text.size()) return i;
        for (int k = 1; k < lead.length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            const bool fits = k == 1 ? (c >= lead.lo && c <= lead.hi) : (c >= 0x80 && c <= 0xBF);
            if (!fits) return i;
        }
        i += static_cast<std::size_t>(lead.length);
    }
    return std::string_view::npos;
}

char32_t next_code_point(std::string_view text, std::size_t& pos)
{
    const auto b = static_cast<unsigned char>(text[pos]);
    const Lead lead = lead_of(b);
    if (lead.length == 1) {
        ++pos;
        return b;
    }
    if (lead.length == 0 || pos + static_cast<std::size_t>(lead.length) > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    char32_t cp = b & (0xFF >> (lead.length + 1));
    for (int k = 1; k < lead.length; ++k) {
        const auto c = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(k)]);
        const bool fits = k == 1 ? (c >= lead.lo && c <= lead.hi) : (c >= 0x80 && c <= 0xBF);
        if (!fits) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    pos += static_cast<std::size_t>(lead.length);
    return cp;
}

void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_unicode_space(char32_t cp)
{
    switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view trim_unicode_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_unicode_space(next_code_point(text, next))) break;
        begin = next;
    }
    // Walk forward remembering where the last non-space code point ended, since UTF-8
    // cannot safely be decoded backwards from an arbitrary byte.
    std::size_t end = begin;
    std::size_t pos = begin;
    while (pos < text.size()) {
        const char32_t cp = next_code_point(text, pos);
        if (!is_unicode_space(cp)) end = pos;
    }
    return text.substr(begin, end - begin);
}

}  // namespace talvero::text
