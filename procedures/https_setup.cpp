#include "procedures/https_setup.h"

#include "link/reply_match.h"
#include "procedures/line_scanner.h"
#include "procedures/text_checks.h"
#include "text/answer_files.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <tuple>

namespace talvero::procedures {

using text::LogKind;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kScheme = "https://";
// A clock that reads a year before this was never set since power-up (it starts in 1980).
constexpr int kFirstYearSet = 2024;
// The module's file system: /customer/, where AT+CSSLCFG="convert" reads its files.
constexpr int kCustomer = 3;

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    out.append(text);
    out += '"';
    return out;
}

std::string file_argument(std::string_view name)
{
    return std::to_string(kCustomer) + "," + quoted(name);
}

void log_failed(Steps& s, std::string_view cmd, const link::CommandOutcome& outcome)
{
    std::string line = "HTTPS setup failed: ";
    line.append(cmd);
    line += outcome.outcome == link::Outcome::error ? " was refused." : " got no answer.";
    s.log.log(LogKind::Error, line);
}

// A step the setup cannot go on without: true once answered OK.
bool step(Steps& s, const std::string& cmd)
{
    const link::CommandOutcome outcome = s.wait(cmd);
    if (s.over()) return false;
    if (!outcome) log_failed(s, cmd, outcome);
    return bool(outcome);
}

// The first line of reply that read gives a value for.
template <typename Read>
auto first_read(std::string_view reply, Read read) -> decltype(read(std::string_view()))
{
    decltype(read(std::string_view())) value;
    LineScanner lines;
    lines.feed(reply, [&](std::string_view line) {
        value = read(line);
        return value.has_value();
    });
    return value;
}

// The file system open for the commands on files. Some firmware refuses AT+CFSINIT while it is
// open already (a run stopped before its AT+CFSTERM): it is closed, then opened again.
bool open_files(Steps& s)
{
    const link::CommandOutcome opened = s.wait("AT+CFSINIT");
    if (s.over()) return false;
    if (opened) return true;
    if (opened.outcome != link::Outcome::error) {
        log_failed(s, "AT+CFSINIT", opened);
        return false;
    }
    s.wait("AT+CFSTERM");
    if (s.over()) return false;
    return step(s, "AT+CFSINIT");
}

// One AT+CFSWFILE and its bytes, in one turn: from the module's DOWNLOAD on, it takes the
// next bytes.size() bytes as the file's, whatever they are, so nothing else may go out until
// its OK. Sent once: a command whose prompt was missed is not sent again, as the module may
// be taking the second one as data; and the prompt is waited for longer than the module
// waits for the bytes, so that the link is probed only once the module has given up on them.
bool write_piece(Steps& s, const std::string& name, int mode, std::string_view bytes)
{
    const std::string cmd = "AT+CFSWFILE=" + file_argument(name) + "," + std::to_string(mode) + "," +
                            std::to_string(bytes.size()) + "," + std::to_string(kWriteInputTime.count());
    const auto turn = s.at.take_turn();
    if (!turn) return false;
    const link::CommandOutcome prompt =
        s.wait(cmd, "DOWNLOAD", kWriteInputTime + s.at.timings().attempt_timeout, 1);
    if (!prompt) {
        if (!s.over()) log_failed(s, cmd, prompt);
        return false;
    }
    // The bytes go once the prompt has come, even after a Stop, and their answer is waited
    // for: a module left waiting would take the next commands as the file's data.
    std::string reply;
    link::ReplyMatch match = link::ReplyMatch::pending;
    const auto answer = s.at.listen([&](std::string_view piece) {
        const std::size_t judged = reply.size();
        reply += piece;
        match = link::match_reply(reply, "OK", judged);
        return match != link::ReplyMatch::pending;
    });
    if (!s.at.send_bytes(bytes)) {
        if (!s.over())
            s.log.log(LogKind::Error, "HTTPS setup failed: the bytes of " + name + " were not sent.");
        return false;
    }
    const milliseconds limit = kWriteInputTime + s.at.timings().attempt_timeout;
    {
        const auto shown = s.at.show_wait(std::to_string(bytes.size()) + " bytes of " + name, limit);
        answer->wait_until(Clock::now() + limit, [&] { return s.at.shutting_down(); });
    }
    const link::ReplyMatch decided = answer->locked([&] { return match; });
    if (decided == link::ReplyMatch::awaited) return !s.over();
    if (s.over()) return false;
    s.log.log(LogKind::Error, decided == link::ReplyMatch::error
                                  ? "HTTPS setup failed: the module refused the bytes of " + name + "."
                                  : "HTTPS setup failed: no answer after the bytes of " + name + ".");
    return false;
}

// The CA file on the module's file system under name, written unless a file of its size is
// there already (the name comes from the bytes).
bool put_file(Steps& s, const CaCertificate& ca, const std::string& name)
{
    if (!open_files(s)) return false;
    // ERROR: no such file.
    const link::CommandOutcome listed = s.wait("AT+CFSGFIS=" + file_argument(name));
    if (s.over()) return false;
    const std::size_t size = ca.bytes.size();
    const auto there = listed ? first_read(listed.reply, text::read_cfsgfis) : std::nullopt;
    if (there == size) {
        s.log.log(LogKind::Info, "CA certificate " + name + " is on the module already (" +
                                     std::to_string(size) + " bytes).");
    } else {
        // A write from the start keeps what lies past its end: a file of another size (one cut
        // short) goes first.
        if (listed && !step(s, "AT+CFSDFILE=" + file_argument(name))) return false;
        const std::size_t piece = write_piece_size(s.at.line_rate());
        const std::size_t pieces = (size + piece - 1) / piece;
        s.log.log(LogKind::Info, "Sending the CA certificate to the module as " + name + ": " +
                                     std::to_string(size) + " bytes" +
                                     (pieces > 1 ? " in " + std::to_string(pieces) + " writes." : "."));
        for (std::size_t at = 0; at < size; at += piece) {
            if (!write_piece(s, name, at == 0 ? 0 : 1, std::string_view(ca.bytes).substr(at, piece)))
                return false;
        }
    }
    return step(s, "AT+CFSTERM");
}

// The module's clock, set from this computer's when it reads a year it never had since
// power-up (or nothing readable): the server's certificate is checked against it.
bool set_clock(Steps& s)
{
    const link::CommandOutcome read = s.wait("AT+CCLK?");
    if (s.over()) return false;
    if (!read) {
        log_failed(s, "AT+CCLK?", read);
        return false;
    }
    const auto clock = first_read(read.reply, text::read_cclk);
    if (clock && clock->local.year >= kFirstYearSet) return true;
    return step(s, set_clock_command(computer_time()));
}

}  // namespace

bool is_https(std::string_view url)
{
    return url.size() >= kScheme.size() &&
           std::equal(kScheme.begin(), kScheme.end(), url.begin(), [](char a, char b) {
               return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
           });
}

std::optional<std::string> https_host(std::string_view url)
{
    if (!is_https(url)) return std::nullopt;
    std::string_view rest = url.substr(kScheme.size());
    rest = rest.substr(0, rest.find_first_of(":/?#"));
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

std::optional<std::string> url_problem(std::string_view url)
{
    if (auto problem = quoted_parameter_problem(url, "URL")) return problem;
    if (is_https(url) && !https_host(url))
        return "An https:// URL must name its host: https://host or https://host:port.";
    return std::nullopt;
}

std::string ca_file_name(std::string_view bytes)
{
    std::uint32_t hash = 2166136261u;  // FNV-1a, 32 bits
    for (const char ch : bytes) {
        hash ^= static_cast<unsigned char>(ch);
        hash *= 16777619u;
    }
    const std::size_t text = bytes.find_first_not_of(" \t\r\n");
    const bool pem = text != std::string_view::npos && bytes.substr(text, 10) == "-----BEGIN";
    char name[32];
    std::snprintf(name, sizeof name, "ca-%08x.%s", static_cast<unsigned>(hash), pem ? "pem" : "der");
    return name;
}

std::size_t write_piece_size(std::uint32_t line_rate)
{
    if (line_rate == 0) return kMostWriteBytes;
    // Ten bits a byte on the line (start, eight data bits, stop).
    const std::uint64_t carried =
        std::uint64_t{line_rate} / 10 * static_cast<std::uint64_t>(kWriteInputTime.count()) / 2 / 1000;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(carried, 1, kMostWriteBytes));
}

ModuleTime computer_time()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{}, utc{};
#if defined(_WIN32)
    localtime_s(&local, &now);
    gmtime_s(&utc, &now);
#else
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
#endif
    // Local time and UTC are less than a day apart: their dates differ by a day at most.
    const auto date = [](const std::tm& t) { return std::make_tuple(t.tm_year, t.tm_mon, t.tm_mday); };
    const int days = date(local) > date(utc) ? 1 : date(local) < date(utc) ? -1 : 0;
    const int minutes = days * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    ModuleTime t;
    t.local = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
               local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59)};
    t.zone = std::clamp(static_cast<int>(std::lround(minutes / 15.0)), -96, 96);
    return t;
}

std::string set_clock_command(const ModuleTime& t)
{
    char line[64];
    std::snprintf(line, sizeof line, "AT+CCLK=\"%02d/%02d/%02d,%02d:%02d:%02d%c%02d\"", t.local.year % 100,
                  t.local.month, t.local.day, t.local.hour, t.local.minute, t.local.second,
                  t.zone < 0 ? '-' : '+', std::abs(t.zone));
    return line;
}

bool set_up_https(Steps& s, const CaCertificate& ca, std::string_view host)
{
    const std::string name = ca_file_name(ca.bytes);
    if (!put_file(s, ca, name)) return false;
    if (!step(s, "AT+CSSLCFG=\"sslversion\",1,3")) return false;  // TLS 1.2, in context 1
    if (!step(s, "AT+CSSLCFG=\"convert\",2," + quoted(name))) return false;
    // Lower case: firmware answers "SNI" OK and sets nothing.
    if (!step(s, "AT+CSSLCFG=\"sni\",1," + quoted(host))) return false;
    if (!set_clock(s)) return false;
    return step(s, "AT+SHSSL=1," + quoted(name));
}

}  // namespace talvero::procedures
