/*
 * Moves queued bytes to a file descriptor one small step at a time, driven by the caller's loop. A
 * write_next call waits out the front piece's gap, writes one chunk of it, or, once its bytes are
 * out, retires it and runs its callback. After a full pty, next_due gives no time until room() is
 * called, so the caller must poll the descriptor first. split_for_wire touches no queue state; its
 * pieces carry gaps in the form push takes.
 */
#include "tools/modem/write_queue.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace talvero::sim::detail {
namespace {

constexpr std::size_t kWriteChunk = 64 * 1024;

}  // namespace

void WriteQueue::push(std::string bytes, std::function<void()> done, Clock::duration gap)
{
    out_.push_back(Output{std::move(bytes), 0, gap, std::move(done)});
}

WriteQueue::Step WriteQueue::write_next(int fd, const std::function<void(std::size_t)>& written)
{
    if (out_.empty()) return Step::wait;
    Output& o = out_.front();
    // The gap holds back only a piece's first byte; a partly written piece goes on at once.
    if (o.sent == 0 && o.gap > Clock::duration{} && Clock::now() < last_write_ + o.gap) return Step::wait;
    if (o.sent < o.bytes.size()) {
        const std::size_t n = std::min(kWriteChunk, o.bytes.size() - o.sent);
        const ssize_t w = ::write(fd, o.bytes.data() + o.sent, n);
        if (w < 0) {
            // Nothing went out, but this result makes the caller try again at once.
            if (errno == EINTR) return Step::wrote;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                want_room_ = true;
                return Step::wait;
            }
            return Step::failed;
        }
        o.sent += static_cast<std::size_t>(w);
        written(static_cast<std::size_t>(w));
        return Step::wrote;
    }
    // Reached one call after the last byte, or at once for empty bytes; the next piece's gap
    // counts from here.
    last_write_ = Clock::now();
    auto done = std::move(o.done);
    out_.pop_front();  // before done, which may queue more or clear the queue
    if (done) done();
    return Step::wrote;
}

std::optional<Clock::time_point> WriteQueue::next_due() const
{
    if (out_.empty() || want_room_) return std::nullopt;
    return out_.front().sent == 0 ? last_write_ + out_.front().gap : Clock::now();
}

std::vector<WirePiece> split_for_wire(const std::string& bytes, std::mt19937_64& rng, long long gap_min,
                                      long long gap_max)
{
    const std::size_t pieces = std::min<std::size_t>(bytes.size(), 2 + rng() % 3);
    std::vector<std::size_t> cuts;
    // Distinct cuts from 1 to size - 1 leave no piece empty.
    while (cuts.size() < pieces - 1) {
        const std::size_t c = 1 + rng() % (bytes.size() - 1);
        if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) cuts.push_back(c);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(bytes.size());
    std::vector<WirePiece> out;
    std::size_t from = 0;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        // A draw for every piece, the first (which has no gap) too: a seed gives its pieces and
        // gaps by this sequence.
        const auto jitter = static_cast<long long>(rng() % static_cast<std::uint64_t>(gap_max - gap_min + 1));
        // With 5 and 50, jitter is 0 to 45, so both limits can occur.
        const Clock::duration gap =
            i == 0 ? Clock::duration{} : Clock::duration(std::chrono::milliseconds(gap_min + jitter));
        out.push_back(WirePiece{bytes.substr(from, cuts[i] - from), gap});
        from = cuts[i];
    }
    return out;
}

}  // namespace talvero::sim::detail
