// ReadDataTaker against a checker written apart from it, and against itself fed the same
// text in pieces. The input's first byte chooses the piece size; the rest is the text after
// a read's OK. The checker: the first complete line (ended by CR or LF, at most 64
// characters) that reads "+SHREAD:", spaces, a decimal count of at most 2^31, spaces,
// starts the data just after its break (and after the LF of a CR LF); the data is counted a
// byte at a time, each U+FFFD as one, until the count is reached.

#include "fuzz/fuzz_check.h"
#include "procedures/read_data.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

using namespace talvero;

namespace {

struct Expected {
    bool done = false;
    bool saw_count = false;
    std::uint64_t count = 0;
    std::uint64_t taken = 0;
};

std::optional<std::uint64_t> count_of(std::string_view line)
{
    if (line.size() > 64 || line.substr(0, 8) != "+SHREAD:") return std::nullopt;
    line.remove_prefix(8);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (line.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : line) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > (std::uint64_t{1} << 32)) v = std::uint64_t{1} << 32;  // too large either way
    }
    if (v > (std::uint64_t{1} << 31)) return std::nullopt;
    return v;
}

Expected check(std::string_view text)
{
    Expected e;
    std::size_t at = 0;
    while (true) {
        const std::size_t brk = text.find_first_of("\r\n", at);
        if (brk == std::string_view::npos) return e;
        const auto n = count_of(text.substr(at, brk - at));
        at = brk + 1;
        if (!n) continue;
        e.saw_count = true;
        e.count = *n;
        if (text[brk] == '\r' && at < text.size() && text[at] == '\n') ++at;
        // A CR ending the input: the LF that may follow is still to come.
        if (text[brk] == '\r' && at == text.size()) {
            e.done = *n == 0;
            return e;
        }
        break;
    }
    if (e.count == 0) {
        e.done = true;
        return e;
    }
    while (at < text.size() && e.taken < e.count) {
        if (text.substr(at, 3) == "\xEF\xBF\xBD") {
            at += 3;
        } else if (text.size() - at < 3 &&
                   std::string_view("\xEF\xBF\xBD").substr(0, text.size() - at) == text.substr(at)) {
            break;  // perhaps a U+FFFD still arriving: not counted yet
        } else {
            ++at;
        }
        ++e.taken;
    }
    e.done = e.taken == e.count;
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 17 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    procedures::ReadDataTaker whole;
    const bool whole_done = whole.feed(text);
    procedures::ReadDataTaker pieces;
    bool pieces_done = false;
    for (std::size_t at = 0; at < text.size() && !pieces_done; at += piece) {
        pieces_done = pieces.feed(text.substr(at, piece));
    }

    const Expected e = check(text);
    const bool agree = whole_done == e.done && whole.done() == e.done && whole.saw_count() == e.saw_count &&
                       (!e.saw_count || whole.expected() == e.count) && whole.taken() == e.taken;
    const bool same = pieces_done == whole_done && pieces.saw_count() == whole.saw_count() &&
                      pieces.expected() == whole.expected() && pieces.taken() == whole.taken();
    if (!agree || !same || whole.taken() > whole.expected()) {
        fuzz::print_escaped("text", text);
        std::fprintf(stderr, "  piece %zu; checker: done %d count %d/%llu taken %llu\n", piece, e.done,
                     e.saw_count, static_cast<unsigned long long>(e.count),
                     static_cast<unsigned long long>(e.taken));
        std::fprintf(stderr, "  whole: done %d count %d/%llu taken %llu; pieces: done %d taken %llu\n",
                     whole.done(), whole.saw_count(), static_cast<unsigned long long>(whole.expected()),
                     static_cast<unsigned long long>(whole.taken()), pieces_done,
                     static_cast<unsigned long long>(pieces.taken()));
        fuzz::fail(!agree ? "ReadDataTaker disagrees with the checker" : "fed in pieces, it takes otherwise");
    }
    return 0;
}
