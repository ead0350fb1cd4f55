// read_registration against a checker written apart from it. The line is "+CREG:", "+CGREG:"
// or "+CEREG:" and then fields split at commas (no comma or quote stands inside a field that
// can be read here), each trimmed of spaces and tabs, of printable ASCII: empty, a number of 1
// to 9 digits, or text between two quotes. A number in the second field makes the line the
// read answer (<n>,<stat>, n and stat at most 99); otherwise it is the unsolicited one
// (<stat>). The fields after <stat> follow one layout picked by their count:
//   CREG  3: lac ci act | CGREG 4: lac ci act rac, 7: … active periodic ready
//   CEREG 4: tac rac ci act, 8: tac rac ci act cause cause active periodic (the manual's);
//         3: tac ci act, 5: … cause cause, 7: … cause cause active periodic (27.007's)
// lac/tac 1-4 hex digits quoted, rac 1-2, ci 1-8, act a number up to 99, causes up to 255,
// timers eight quoted binary digits. Empty is allowed for the causes and timers, and in
// +CEREG for every location field. The reading must also not change with blanks added
// around the fields, and a read answer must say n, an unsolicited one must not.

#include "fuzz/fuzz_check.h"
#include "text/answer_registration.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace talvero;

namespace {

struct Token {
    enum Kind { empty, digits, quoted } kind = empty;
    std::string_view text;
};

// nullopt: a token of no kind, or a character that is not printable ASCII or a blank.
std::optional<std::vector<Token>> tokens_of(std::string_view rest)
{
    for (const char ch : rest) {
        const auto b = static_cast<unsigned char>(ch);
        if (!((b >= 0x20 && b < 0x7F) || b == '\t')) return std::nullopt;
    }
    std::vector<Token> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = rest.find(',', start);
        std::string_view t =
            rest.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        Token tok;
        if (t.empty()) {
            tok.kind = Token::empty;
        } else if (t.size() >= 2 && t.front() == '"' && t.back() == '"' &&
                   t.substr(1, t.size() - 2).find('"') == std::string_view::npos) {
            tok.kind = Token::quoted;
            tok.text = t.substr(1, t.size() - 2);
        } else if (t.find_first_not_of("0123456789") == std::string_view::npos) {
            tok.kind = Token::digits;
            tok.text = t;
        } else {
            return std::nullopt;
        }
        out.push_back(tok);
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

std::optional<long long> small(const Token& t, long long max)
{
    if (t.kind != Token::digits || t.text.size() > 9) return std::nullopt;
    long long v = 0;
    for (const char ch : t.text) v = v * 10 + (ch - '0');
    if (v > max) return std::nullopt;
    return v;
}

std::optional<std::uint32_t> hex_of(const Token& t, std::size_t most)
{
    if (t.kind != Token::quoted || t.text.empty() || t.text.size() > most) return std::nullopt;
    std::uint32_t v = 0;
    for (const char ch : t.text) {
        const char* digits = "0123456789abcdef";
        const char low = (ch >= 'A' && ch <= 'F') ? static_cast<char>(ch - 'A' + 'a') : ch;
        const char* at = std::char_traits<char>::find(digits, 16, low);
        if (!at) return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(at - digits);
    }
    return v;
}

std::optional<int> octet_of(const Token& t)
{
    if (t.kind != Token::quoted || t.text.size() != 8) return std::nullopt;
    int v = 0;
    for (const char ch : t.text) {
        if (ch != '0' && ch != '1') return std::nullopt;
        v = v * 2 + (ch - '0');
    }
    return v;
}

// What the checker expects, written out as the comparison's common ground.
std::optional<std::string> expected(std::string_view line)
{
    struct Kind {
        std::string_view prefix;
        bool empty_ok;
        std::vector<std::pair<std::string_view, std::string_view>> layouts;  // slots, whose
    };
    static const Kind kinds[] = {
        {"+CREG:", false, {{"a c t", "m"}}},
        {"+CGREG:", false, {{"a c t r", "m"}, {"a c t r A P R", "m"}}},
        {"+CEREG:",
         true,
         {{"a r c t", "m"},
          {"a r c t x y A P", "m"},
          {"a c t", "s"},
          {"a c t x y", "s"},
          {"a c t x y A P", "s"}}},
    };
    for (const Kind& kind : kinds) {
        if (line.substr(0, kind.prefix.size()) != kind.prefix) continue;
        const auto toks = tokens_of(line.substr(kind.prefix.size()));
        if (!toks || toks->size() > 16) return std::nullopt;
        std::string out = std::string(kind.prefix);
        std::size_t at = 0;
        if (toks->size() >= 2 && small((*toks)[1], 99)) {
            const auto n = small((*toks)[0], 99);
            if (!n) return std::nullopt;
            out += " read " + std::to_string(*n);
            at = 1;
        } else {
            out += " urc";
        }
        const auto stat = small((*toks)[at], 99);
        if (!stat) return std::nullopt;
        out += " stat " + std::to_string(*stat);
        const std::size_t count = toks->size() - at - 1;
        if (count == 0) return out;
        const std::pair<std::string_view, std::string_view>* layout = nullptr;
        for (const auto& l : kind.layouts) {
            if ((l.first.size() + 1) / 2 == count) layout = &l;
        }
        if (!layout) return std::nullopt;
        out += " " + std::string(layout->second);
        for (std::size_t i = 0; i < count; ++i) {
            const Token& t = (*toks)[at + 1 + i];
            const char slot = layout->first[2 * i];
            out += " ";
            out += slot;
            const bool optional = slot == 'x' || slot == 'y' || slot == 'A' || slot == 'P' || slot == 'R';
            if (t.kind == Token::empty) {
                if (!optional && !kind.empty_ok) return std::nullopt;
                out += "_";
                continue;
            }
            std::optional<long long> v;
            switch (slot) {
            case 'a': v = hex_of(t, 4); break;
            case 'r': v = hex_of(t, 2); break;
            case 'c': v = hex_of(t, 8); break;
            case 't': v = small(t, 99); break;
            case 'x':
            case 'y': v = small(t, 255); break;
            default: v = octet_of(t); break;
            }
            if (!v) return std::nullopt;
            out += std::to_string(*v);
        }
        return out;
    }
    return std::nullopt;
}

std::optional<std::string> reading(std::string_view line)
{
    const auto r = text::read_registration(line);
    if (!r) return std::nullopt;
    static constexpr std::string_view prefixes[] = {"+CREG:", "+CGREG:", "+CEREG:"};
    std::string out(prefixes[static_cast<int>(r->prefix)]);
    if (r->form == text::RegistrationForm::read_answer) {
        if (!r->n) fuzz::fail("a read answer without its <n>");
        out += " read " + std::to_string(*r->n);
    } else {
        if (r->n) fuzz::fail("an unsolicited line with an <n>");
        out += " urc";
    }
    out += " stat " + std::to_string(r->stat);
    if (r->slots.empty()) return out;
    out += r->layout == text::LocationLayout::manual ? " m" : " s";
    using S = text::LocationSlot;
    auto put = [&](char tag, const auto& value) {
        out += " ";
        out += tag;
        out += value ? std::to_string(*value) : std::string("_");
    };
    for (const S slot : r->slots) {
        switch (slot) {
        case S::area: put('a', r->area ? std::optional<std::uint32_t>(r->area->value) : std::nullopt); break;
        case S::rac: put('r', r->rac ? std::optional<std::uint32_t>(r->rac->value) : std::nullopt); break;
        case S::cell: put('c', r->cell ? std::optional<std::uint32_t>(r->cell->value) : std::nullopt); break;
        case S::act: put('t', r->act); break;
        case S::cause_type: put('x', r->cause_type); break;
        case S::reject_cause: put('y', r->reject_cause); break;
        case S::active_time:
            put('A', r->active_time ? std::optional<int>(*r->active_time) : std::nullopt);
            break;
        case S::periodic: put('P', r->periodic ? std::optional<int>(*r->periodic) : std::nullopt); break;
        case S::ready: put('R', r->ready ? std::optional<int>(*r->ready) : std::nullopt); break;
        }
    }
    return out;
}

void disagree(std::string_view line, const std::optional<std::string>& got,
              const std::optional<std::string>& want, const char* what)
{
    fuzz::print_escaped("line", line);
    std::fprintf(stderr, "  read: %s\n  checker: %s\n", got ? got->c_str() : "nothing",
                 want ? want->c_str() : "nothing");
    fuzz::fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto got = reading(line);
    const auto want = expected(line);
    if (got != want) disagree(line, got, want, "read_registration disagrees with the checker");

    // Blanks around every field read the same.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.find('"') != std::string_view::npos) return 0;
    std::string spaced(line.substr(0, colon + 1));
    for (const char ch : line.substr(colon + 1)) {
        if (ch == ',')
            spaced += " \t,\t ";
        else
            spaced += ch;
    }
    spaced += " ";
    if (reading(spaced) != got)
        disagree(spaced, reading(spaced), got, "blanks around the fields changed the reading");
    return 0;
}
