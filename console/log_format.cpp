#include "console/log_format.h"

#include "text/line_breaks.h"

#include <cstdio>
#include <ctime>

namespace talvero::console {

std::string format_timestamp(const std::tm& t)
{
    // Written out rather than strftime's %Y, which gives a year before 1000 in fewer digits.
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string timestamp()
{
    return format_timestamp(local_now());
}

namespace {

// The code point and length of the sequence at text[i] that the view shows escaped, or
// length 0. Matched on the bytes of well-formed UTF-8; anything else is copied as it is
// (the view shows ill-formed bytes as U+FFFD).
struct Escaped {
    char32_t cp = 0;
    std::size_t length = 0;
};

Escaped escaped_at(std::string_view text, std::size_t i, bool controls)
{
    auto byte = [&](std::size_t k) {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    const unsigned b = byte(0);
    if (controls && (b < 0x20 || b == 0x7F)) return {b, 1};
    if (controls && b == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return {byte(1), 2};
    if (controls && b == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) {
        return {0x2000u + (byte(2) - 0x80u), 3};
    }
    if (b == 0xEF && byte(1) == 0xB7 && (byte(2) == 0x90 || byte(2) == 0x91)) {
        return {0xFDD0u + (byte(2) - 0x90u), 3};
    }
    return {};
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Whether text begins with what follows the backslash in one of the escapes below (r, n or
// t, xHH of a control character, uHHHH of a character shown escaped), in either case of hex
// digits: a typed backslash before such text would read as that escape.
bool escape_follows(std::string_view text, bool controls)
{
    if (text.empty()) return false;
    auto value = [&](std::size_t digits) -> long {
        if (text.size() < 1 + digits) return -1;
        long v = 0;
        for (std::size_t k = 1; k <= digits; ++k) {
            const int h = hex_digit(text[k]);
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        return v;
    };
    switch (text[0]) {
    case 'r':
    case 'n':
    case 't': return controls;
    case 'x': {
        const long v = value(2);
        return controls && v >= 0 && (v < 0x20 || v == 0x7F);
    }
    case 'u': {
        const long v = value(4);
        return v == 0xFDD0 || v == 0xFDD1 ||
               (controls && ((v >= 0x80 && v <= 0x9F) || v == 0x2028 || v == 0x2029));
    }
    default: return false;
    }
}

void append_escape(std::string& out, char32_t cp)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    switch (cp) {
    case '\r': out.append("\\r"); return;
    case '\n': out.append("\\n"); return;
    case '\t': out.append("\\t"); return;
    default: break;
    }
    if (cp < 0x80) {
        out.append("\\x").push_back(kHex[cp >> 4]);
        out.push_back(kHex[cp & 0xF]);
        return;
    }
    out.append("\\u");
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(cp >> shift) & 0xF]);
}

void append_shown(std::string& out, std::string_view msg, bool controls)
{
    std::size_t done = 0;  // msg[done, i) is still to be copied as it is
    std::size_t i = 0;
    while (i < msg.size()) {
        if (msg[i] == '\\') {
            // Backslashes before an escape, or before text that reads as one, show doubled:
            // read back, a run of 2n + 1 is n backslashes and the escape, 2n is n and the text.
            std::size_t end = i;
            while (end < msg.size() && msg[end] == '\\') ++end;
            const bool before_escape = end < msg.size() && escaped_at(msg, end, controls).length > 0;
            if (before_escape || escape_follows(msg.substr(end), controls)) {
                out.append(msg.substr(done, i - done));
                out.append(2 * (end - i), '\\');
                done = end;
            }
            i = end;
            continue;
        }
        const Escaped e = escaped_at(msg, i, controls);
        if (e.length == 0) {
            ++i;
            continue;
        }
        out.append(msg.substr(done, i - done));
        append_escape(out, e.cp);
        i += e.length;
        done = i;
    }
    out.append(msg.substr(done));
}

}  // namespace

std::string format_line(std::string_view stamp, LogKind kind, std::string_view msg)
{
    const std::string_view name = kind_name(kind);
    std::string line;
    line.reserve(stamp.size() + name.size() + msg.size() + 6);
    line.append("[").append(stamp).append("] [").append(name).append("] ");
    append_shown(line, msg, kind != LogKind::Rx);
    return line;
}

std::optional<std::string_view> rx_message(std::string_view line)
{
    // "[YYYY-MM-DD HH:MM:SS] [RX] ": a digit where the pattern has '9'.
    constexpr std::string_view pattern = "[9999-99-99 99:99:99] [RX] ";
    if (line.size() < pattern.size()) return std::nullopt;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char ch = line[i];
        if (pattern[i] == '9' ? (ch < '0' || ch > '9') : ch != pattern[i]) return std::nullopt;
    }
    return line.substr(pattern.size());
}

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t brk = text::line_break_at(text, i);
        if (brk == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += brk;
        start = i;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace talvero::console
