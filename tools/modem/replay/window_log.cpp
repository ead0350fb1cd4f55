#include "tools/modem/replay/window_log.h"

#include "tools/modem/base/at_text.h"
#include "tools/modem/replay/line_shapes.h"

#include <algorithm>
#include <deque>
#include <optional>

namespace talvero::sim {
namespace detail {

bool looks_like_log_line(std::string_view line)
{
    static constexpr std::string_view kShape = "[dddd-dd-dd dd:dd:dd] [";
    if (line.size() < kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == 'd' ? !is_digit(line[i]) : line[i] != kShape[i]) return false;
    }
    return true;
}

namespace {

using Millis = std::chrono::milliseconds;

// "+CSQ" of "AT+CSQ", "+SHREAD" of "AT+SHREAD=0,2048"; "" for basic commands.
std::string command_name(std::string_view command)
{
    if (command.size() < 3 || (command[2] != '+' && command[2] != '*')) return {};
    std::string name;
    for (char c : command.substr(2)) {
        if (c == '=' || c == '?' || c == ' ') break;
        name += upper(c);
    }
    return name;
}

// "+CSQ" of "+CSQ: 15,99", "+APP" of "+APP PDP: 0,ACTIVE"; "" for lines like "RDY".
std::string line_name(std::string_view line)
{
    if (line.empty() || (line[0] != '+' && line[0] != '*')) return {};
    std::string name;
    for (char c : line) {
        if (c == ':' || c == ' ') break;
        name += upper(c);
    }
    return name;
}

// The data lines joined as the module most likely sent them: CR LF between them, with LF
// alone for the last breaks where that is what makes the announced count.
std::string join_data(const std::vector<std::string>& lines, std::size_t announced)
{
    std::size_t total = 0;
    for (const auto& l : lines) total += l.size();
    const std::size_t breaks = lines.empty() ? 0 : lines.size() - 1;
    const std::size_t with_crlf = total + 2 * breaks;
    const std::size_t lf_only = with_crlf >= announced ? with_crlf - announced : breaks + 1;
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += (lf_only <= breaks && i > breaks - lf_only) ? "\n" : "\r\n";
        out += lines[i];
    }
    return out;
}

struct LogLine {
    std::size_t number;
    long long seconds;  // since some fixed day; only differences matter
    std::string kind;
    std::string text;
};

long long days_from_civil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

LogLine parse_log_line(std::string_view line, std::size_t number, const std::string& name)
{
    if (!looks_like_log_line(line))
        throw ReplayError(at_line(name, number,
                                  "not a log line; every line of a log copied from the window reads "
                                  "\"[YYYY-MM-DD HH:MM:SS] [KIND] text\""));
    auto num = [&](std::size_t at, std::size_t n) { return std::stoll(std::string(line.substr(at, n))); };
    LogLine out;
    out.number = number;
    out.seconds =
        days_from_civil(num(1, 4), static_cast<unsigned>(num(6, 2)), static_cast<unsigned>(num(9, 2))) *
            86400 +
        num(12, 2) * 3600 + num(15, 2) * 60 + num(18, 2);
    const std::size_t kind_start = 23;
    const std::size_t close = line.find(']', kind_start);
    if (close == std::string_view::npos)
        throw ReplayError(at_line(name, number, "the kind has no closing \"]\""));
    out.kind = std::string(line.substr(kind_start, close - kind_start));
    if (out.kind != "INFO" && out.kind != "TX" && out.kind != "RX" && out.kind != "WARN" &&
        out.kind != "ERROR")
        throw ReplayError(at_line(
            name, number, "unknown kind \"" + out.kind + "\" (a log line is INFO, TX, RX, WARN or ERROR)"));
    std::string_view rest = line.substr(close + 1);
    // The view writes "] " before the text; an editor may have dropped the space of an
    // empty line.
    if (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    else if (!rest.empty())
        throw ReplayError(at_line(name, number, "expected a space after \"[" + out.kind + "]\""));
    out.text = unescape_logged(rest, out.kind == "RX");
    return out;
}

// Module lines in the order the log shows them, given to the commands they answer.
//
// The log's order is not the wire's: RX lines are logged when the window drains what the
// reader got, so a worker may already have logged its next command. Lines are therefore
// given to the oldest command not yet answered (the module answers in turn), except where
// they plainly belong to the answer before: data announced by +SHREAD, and lines such as
// +APP PDP or +SHREQ that come after their command's OK and do not name the next command.
class LogAssembler {
public:
    explicit LogAssembler(Recording& rec) : rec_(rec) {}

    void command(const std::string& text, const LogLine& at)
    {
        // A command without any answer that a later one follows by seconds: the module
        // kept quiet (the program retries after 5 s; drained answers lag by under 1 s).
        while (!open_.empty() && parts_[open_.front()].answer.empty() &&
               at.seconds - parts_[open_.front()].sent >= 3)
            done(open_.front());
        rec_.exchanges.push_back(ReplayExchange{text, at.number, false, {}, {}});
        parts_.push_back(Parts{at.seconds, {}, {}, false});
        open_.push_back(parts_.size() - 1);
    }

    // Whether the text is the echo of the command now waiting for its answer.
    bool take_echo(const std::string& text)
    {
        if (open_.empty() || data_) return false;
        Parts& p = parts_[open_.front()];
        if (!p.answer.empty() || p.echo || text != rec_.exchanges[open_.front()].command) return false;
        p.echo = true;
        blanks_.clear();  // the echo's own CR, seen as a break
        return true;
    }

    void module_line(const std::string& text, const LogLine& at)
    {
        if (data_) {
            data_->lines.push_back(text);
            data_->total += text.size();
            if (data_->total + 2 * (data_->lines.size() - 1) >= data_->announced) finish_data();
            return;
        }
        if (text.empty()) {
            blanks_.push_back(at.seconds);
            return;
        }
        const Target target = target_for(text);
        flush_blanks(target);
        pieces(target).push_back(Piece{at.seconds, text, false});
        if (const auto n = data_announced(text); n && *n > 0) {
            data_ = Data{target, *n, {}, 0, at.seconds};
            return;
        }
        if (!target.after && target.index >= 0 && is_final_result(text))
            done(static_cast<std::size_t>(target.index));
    }

    void finish()
    {
        if (data_) finish_data();
        if (!blanks_.empty()) flush_blanks(last_target_);
        rec_.opening = writes(opening_, opening_.empty() ? 0 : opening_.front().seconds);
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            Parts& p = parts_[i];
            rec_.exchanges[i].echo = p.echo;
            rec_.exchanges[i].answer = writes(p.answer, p.sent);
            const long long answered = p.answer.empty() ? p.sent : p.answer.back().seconds;
            rec_.exchanges[i].after = writes(p.after, answered);
        }
    }

private:
    struct Piece {
        long long seconds;
        std::string bytes;  // a line (without its CR LF), or data
        bool data;
    };
    struct Parts {
        long long sent;
        std::vector<Piece> answer, after;
        bool echo;
    };
    // Where module lines go: the lines before any command (index -1), or an exchange's
    // answer or the lines after it.
    struct Target {
        long index = -1;
        bool after = false;
    };
    struct Data {
        Target target;
        std::size_t announced;
        std::vector<std::string> lines;
        std::size_t total;
        long long seconds;
    };

    std::vector<Piece>& pieces(Target t)
    {
        if (t.index < 0) return opening_;
        Parts& p = parts_[static_cast<std::size_t>(t.index)];
        return t.after ? p.after : p.answer;
    }

    Target target_for(const std::string& text) const
    {
        const long previous = last_done_ ? static_cast<long>(*last_done_) : -1;
        if (open_.empty()) return Target{previous, previous >= 0};
        const std::size_t next = open_.front();
        // A final result always answers the waiting command (+CME ERROR names no command);
        // a line of the same name as the waiting command is its answer unless it announces
        // data, which follows the OK of a read before.
        if (parts_[next].answer.empty() && previous >= 0 && !is_final_result(text)) {
            const std::string name = line_name(text);
            const std::string next_name = command_name(rec_.exchanges[next].command);
            const std::string previous_name = command_name(rec_.exchanges[*last_done_].command);
            if (!name.empty() && (name != next_name || (name == previous_name && data_announced(text))))
                return Target{previous, true};
        }
        return Target{static_cast<long>(next), false};
    }

    void flush_blanks(Target target)
    {
        for (long long s : blanks_) pieces(target).push_back(Piece{s, {}, false});
        blanks_.clear();
        last_target_ = target;
    }

    void done(std::size_t index)
    {
        open_.pop_front();
        last_done_ = index;
    }

    void finish_data()
    {
        Data d = std::move(*data_);
        data_.reset();
        pieces(d.target).push_back(Piece{d.seconds, join_data(d.lines, d.announced), true});
        last_target_ = d.target;
    }

    // Every piece is followed by CR LF: a line ends there, and after data it is the break
    // the module writes after the bytes (or the next line's leading one). This gives back
    // the module's "\r\n<line>\r\n" framing byte for byte.
    static std::vector<ReplayWrite> writes(const std::vector<Piece>& pieces, long long from)
    {
        std::vector<ReplayWrite> out;
        long long previous = from;
        for (const Piece& p : pieces) {
            ReplayWrite w;
            w.delay = Millis(std::max(0LL, p.seconds - previous) * 1000);
            previous = std::max(previous, p.seconds);
            w.bytes = p.bytes + "\r\n";
            if (!p.data && is_final_result(p.bytes))
                w.final_result = std::string(trim(p.bytes));
            else if (!p.data && !p.bytes.empty() && !data_announced(p.bytes))
                w.unsolicited = p.bytes;
            out.push_back(std::move(w));
        }
        return out;
    }

    Recording& rec_;
    std::vector<Parts> parts_;
    std::vector<Piece> opening_;
    std::deque<std::size_t> open_;
    std::optional<std::size_t> last_done_;
    std::vector<long long> blanks_;
    Target last_target_;
    std::optional<Data> data_;
};

}  // namespace

void read_window_log(const std::vector<std::string_view>& lines, Recording& rec)
{
    LogAssembler assembler(rec);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view raw = lines[i];
        if (trim(raw).empty() || raw.starts_with("#")) continue;
        const LogLine l = parse_log_line(raw, i + 1, rec.name);
        if (l.kind == "TX") {
            // A command the program sent with line breaks in it went out as several lines.
            std::size_t start = 0;
            const std::string& t = l.text;
            for (std::size_t k = 0; k <= t.size(); ++k) {
                if (k < t.size() && t[k] != '\r') continue;
                const std::string_view part = trim(std::string_view(t).substr(start, k - start));
                if (!part.empty()) assembler.command(std::string(part), l);
                start = k + 1;
                if (start < t.size() && t[start] == '\n') ++start, ++k;
            }
        } else if (l.kind == "RX") {
            if (!assembler.take_echo(l.text)) assembler.module_line(l.text, l);
        }
    }
    assembler.finish();
}

}  // namespace detail

std::string unescape_logged(std::string_view shown, bool rx)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // The value of the digits after text[0], or -1.
    auto value = [&](std::string_view text, std::size_t digits) -> long {
        if (text.size() < 1 + digits) return -1;
        long v = 0;
        for (std::size_t k = 1; k <= digits; ++k) {
            const int h = hex(text[k]);
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        return v;
    };
    // What follows the backslash of an escape the view writes for this kind of line, or 0.
    auto escape_length = [&](std::string_view text) -> std::size_t {
        if (text.empty()) return 0;
        switch (text[0]) {
        case 'r':
        case 'n':
        case 't': return rx ? 0 : 1;
        case 'x': {
            const long v = value(text, 2);
            return !rx && v >= 0 && (v < 0x20 || v == 0x7F) ? 3 : 0;
        }
        case 'u': {
            const long v = value(text, 4);
            const bool shown_escaped = v == 0xFDD0 || v == 0xFDD1 ||
                                       (!rx && ((v >= 0x80 && v <= 0x9F) || v == 0x2028 || v == 0x2029));
            return shown_escaped ? 5 : 0;
        }
        default: return 0;
        }
    };
    auto put_utf8 = [](std::string& out, unsigned long cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    std::string out;
    out.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size();) {
        if (shown[i] != '\\') {
            out += shown[i++];
            continue;
        }
        // A run of backslashes before an escape's text stands for half as many, the last one
        // of an odd run starting the escape; a run before any other text stands for itself.
        std::size_t end = i;
        while (end < shown.size() && shown[end] == '\\') ++end;
        const std::size_t run = end - i;
        const std::string_view rest = shown.substr(end);
        const std::size_t length = escape_length(rest);
        if (length == 0) {
            out.append(run, '\\');
            i = end;
            continue;
        }
        out.append(run / 2, '\\');
        i = end;
        if (run % 2 == 0) continue;  // the text after the run is itself
        const char e = rest[0];
        if (e == 'r' || e == 'n' || e == 't') {
            out += e == 'r' ? '\r' : e == 'n' ? '\n' : '\t';
        } else if (e == 'x') {
            out += static_cast<char>(value(rest, 2));
        } else {
            put_utf8(out, static_cast<unsigned long>(value(rest, 4)));
        }
        i += length;
    }
    return out;
}

}  // namespace talvero::sim
