#include "procedures/http_read.h"

#include "procedures/read_data.h"
#include "text/utf8.h"

#include <algorithm>
#include <charconv>

namespace talvero::procedures {

using text::LogKind;
using Clock = std::chrono::steady_clock;

namespace {

// What `bytes` take on the line at `rate` bits per second, 8N1 (10 bits a byte).
milliseconds line_time(std::uint64_t bytes, std::uint32_t rate)
{
    if (rate == 0) return milliseconds(0);
    return milliseconds(bytes * 10 * 1000 / rate + 1);
}

// The read's data as it follows the read's OK: everything up to and including the first
// "OK" the read's reply holds is its answer, the rest (in the same piece or later) its data.
class DataAfterOk {
public:
    bool feed(std::string_view piece)
    {
        if (!after_ok_) {
            const std::size_t judged = head_.size();
            head_.append(piece);
            const std::size_t ok = head_.find("OK", judged > 0 ? judged - 1 : 0);
            if (ok == std::string::npos) {
                // Only the last byte can begin an OK the next piece completes.
                if (head_.size() > 1) head_.erase(0, head_.size() - 1);
                return false;
            }
            after_ok_ = true;
            piece = std::string_view(head_).substr(ok + 2);
            const bool done = data_.feed(piece);
            head_.clear();
            return done;
        }
        return data_.feed(piece);
    }
    const ReadDataTaker& data() const { return data_; }

private:
    bool after_ok_ = false;
    std::string head_;
    ReadDataTaker data_;
};

}  // namespace

std::string read_command(std::uint64_t length)
{
    return "AT+SHREAD=0," + std::to_string(length);
}

ReadEnd read_body(Steps& s, std::uint64_t length)
{
    return read_body(s, read_command(length), length);
}

std::optional<std::uint64_t> read_length(std::string_view cmd)
{
    std::string line(text::trim_unicode_space(cmd));
    for (char& c : line) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    constexpr std::string_view kRead = "AT+SHREAD=";
    if (line.rfind(kRead, 0) != 0) return std::nullopt;
    const std::string_view args = std::string_view(line).substr(kRead.size());
    const std::size_t comma = args.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
        std::uint64_t v = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
        return v;
    };
    if (!number(args.substr(0, comma))) return std::nullopt;
    return number(args.substr(comma + 1));
}

ReadEnd read_body(Steps& s, std::string_view cmd, std::uint64_t length)
{
    link::AtExchange& at = s.at;
    // The data belongs to the read: its turn ends once the data is taken, so that none of it
    // (it may hold "OK", "ERROR" or "+SHREQ: ..." lines) can end another command's wait.
    const auto turn = at.take_turn();
    if (!turn) return ReadEnd::no_body;
    DataAfterOk data;
    const auto listener = at.listen([&](std::string_view piece) { return data.feed(piece); });
    const link::CommandOutcome read = s.wait(cmd, "OK", s.t.shread_timeout);
    if (read.outcome == link::Outcome::error) return ReadEnd::refused;
    if (!read) return ReadEnd::no_body;
    // Room for the count line too.
    const auto deadline = Clock::now() + s.t.read_data_wait + line_time(length + 32, at.line_rate());
    if (at.wait(*listener, deadline)) return ReadEnd::body;
    if (at.stopped()) return ReadEnd::no_body;
    const auto [saw_count, taken, expected] = listener->locked(
        [&] { return std::tuple(data.data().saw_count(), data.data().taken(), data.data().expected()); });
    if (!saw_count) {
        s.log.log(LogKind::Warn, "No +SHREAD: line came after the read's OK.");
    } else {
        s.log.log(LogKind::Warn, "The read's data came short: " + std::to_string(taken) + " of " +
                                     std::to_string(expected) + " bytes.");
    }
    return ReadEnd::no_body;
}

ResultListener::ResultListener(link::AtExchange& at)
    : listener_(at.listen([this](std::string_view piece) {
          result_ = scanner_.feed(piece);
          return result_.has_value();
      }))
{
}

std::optional<HttpResult> ResultListener::wait(Steps& s, Clock::time_point requested_at)
{
    s.at.wait(*listener_, requested_at + s.t.shreq_timeout);
    return listener_->locked([this] { return result_; });
}

bool read_after_result(Steps& s, ResultListener& results, Clock::time_point requested_at,
                       std::uint64_t window)
{
    const std::optional<HttpResult> result = results.wait(s, requested_at);
    if (s.over()) return false;
    if (!result) {
        s.log.log(LogKind::Warn,
                  "No HTTP result from the module within " + std::to_string(kResultWaitSeconds) + " s.");
        return false;
    }
    if (result->length == 0) return true;  // nothing to read (a 204, a redirect)
    const std::uint64_t n = std::min(result->length, window);
    for (int attempt = 1; attempt <= SIZED_READ_TRIES; ++attempt) {
        // Some firmware refuses a read sent too soon after the result.
        if (attempt > 1 && !s.at.pause(s.t.sized_read_retry_pause)) return false;
        const ReadEnd end = read_body(s, n);
        if (end != ReadEnd::refused) return end == ReadEnd::body;
    }
    return false;
}

}  // namespace talvero::procedures
