#include "tools/modem/modem_sim.h"

#include "tools/modem/at_text.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "tools/modem/commands.h"

namespace talvero::sim {

namespace {

constexpr std::size_t kWriteChunk = 64 * 1024;

struct Output {
    std::string bytes;
    std::size_t sent = 0;
    Clock::duration gap{};       // quiet time on the wire before the first byte
    std::function<void()> done;  // once the last byte is written
};

// A byte as the module's command reader takes it; a CR carries the completed line.
struct Input {
    char byte = 0;
    bool ends_line = false;
    std::size_t line = 0;
    std::string text;
};

}  // namespace

struct ModemSim::Impl {
    explicit Impl(Scenario s) : scenario(std::move(s)) {}

    // Set by start(), then owned by the module thread.
    std::optional<detail::Pty> pty;
    detail::DeviceLink link;
    std::string link_err;
    detail::Fd wake_read, wake_write;
    std::thread thread;

    mutable std::mutex mutex;  // scenario, posted, running
    Scenario scenario;
    std::vector<std::function<void()>> posted;
    bool running = false;
    bool stopping = false;

    detail::Recorder record;

    // Module thread only.
    detail::ModuleState state;
    Clock::time_point started;
    std::string line_text;
    std::optional<Clock::time_point> line_first;
    bool after_cr = false;
    std::deque<Input> pending;  // received, not yet taken by the command reader
    bool busy = false;          // a command is running; input waits, as in the module's buffer
    std::multimap<Clock::time_point, std::function<void()>> timers;
    std::deque<Output> out;
    Clock::time_point last_write{};
    bool want_write = false;
    std::mt19937_64 rng;
    std::uint64_t commands = 0;
    std::size_t next_urc = 0;
    std::uint64_t idle_generation = 0;
    std::uint64_t hang_up_generation = 0;
    std::optional<ReplayPlayer> player;

    Scenario snapshot() const
    {
        std::lock_guard lock(mutex);
        return scenario;
    }

    Clock::duration scaled(const Scenario& sc, const std::string& key) const
    {
        auto it = sc.delays.find(key);
        const double ms = it == sc.delays.end() ? 10.0 : static_cast<double>(it->second.count());
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(ms * sc.time_scale));
    }

    bool post(std::function<void()> task)
    {
        {
            std::lock_guard lock(mutex);
            if (!running) return false;
            posted.push_back(std::move(task));
        }
        const char b = 1;
        [[maybe_unused]] auto n = ::write(wake_write.get(), &b, 1);
        return true;
    }

    void at(Clock::time_point when, std::function<void()> fn) { timers.emplace(when, std::move(fn)); }

    // --- writing -----------------------------------------------------------------------

    void push(std::string bytes, std::function<void()> done = {}, Clock::duration gap = {})
    {
        out.push_back(Output{std::move(bytes), 0, gap, std::move(done)});
    }

    // What the module says: nothing while silent; in pieces when answers are split.
    void speak(std::string bytes, std::function<void()> done = {})
    {
        bool split = false;
        long long lo = 0, hi = 0;
        {
            std::lock_guard lock(mutex);
            if (scenario.silent) return;
            split = scenario.split_writes;
            lo = scenario.split_gap_min.count();
            hi = std::max(lo, static_cast<long long>(scenario.split_gap_max.count()));
        }
        if (!split || bytes.size() < 2) {
            push(std::move(bytes), std::move(done));
            return;
        }
        const std::size_t pieces = std::min<std::size_t>(bytes.size(), 2 + rng() % 3);
        std::vector<std::size_t> cuts;
        while (cuts.size() < pieces - 1) {
            const std::size_t c = 1 + rng() % (bytes.size() - 1);
            if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) cuts.push_back(c);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.push_back(bytes.size());
        std::size_t from = 0;
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            const auto jitter = static_cast<long long>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
            const Clock::duration gap = i == 0 ? Clock::duration{} : Clock::duration(Millis(lo + jitter));
            const bool last = i + 1 == cuts.size();
            push(bytes.substr(from, cuts[i] - from), last ? std::move(done) : std::function<void()>{}, gap);
            from = cuts[i];
        }
    }

    void count_written(std::size_t n) { record.written(n); }

    void write_out()
    {
        while (!out.empty() && pty->is_open()) {
            Output& o = out.front();
            if (o.sent == 0 && o.gap > Clock::duration{} && Clock::now() < last_write + o.gap) return;
            if (o.sent < o.bytes.size()) {
                const std::size_t n = std::min(kWriteChunk, o.bytes.size() - o.sent);
                const ssize_t w = ::write(pty->master(), o.bytes.data() + o.sent, n);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    if (errno == EAGAIN || errno == EWOULDBLOCK) {
                        want_write = true;
                        return;
                    }
                    hang_up_now();
                    return;
                }
                o.sent += static_cast<std::size_t>(w);
                count_written(static_cast<std::size_t>(w));
                continue;
            }
            last_write = Clock::now();
            auto done = std::move(o.done);
            out.pop_front();
            if (done) done();
        }
    }

    // --- reading -----------------------------------------------------------------------

    std::size_t add_line(std::string text, Clock::time_point first, Clock::time_point end)
    {
        return record.line(std::move(text), first, end);
    }

    void receive(char b, Clock::time_point t)
    {
        if (after_cr && b == '\n') {  // the LF of a CR LF: neither echoed nor part of a line
            after_cr = false;
            return;
        }
        after_cr = false;
        if (b == '\r') {
            const std::size_t idx = add_line(line_text, line_first.value_or(t), t);
            pending.push_back(Input{b, true, idx, std::move(line_text)});
            line_text.clear();
            line_first.reset();
            after_cr = true;
            return;
        }
        if (!line_first) line_first = t;
        if (b == '\b' || b == '\x7f') {
            if (!line_text.empty()) line_text.pop_back();
        } else {
            line_text += b;
        }
        pending.push_back(Input{b, false, 0, {}});
    }

    void read_in()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(pty->master(), buf, sizeof buf);
            if (n > 0) {
                const auto t = Clock::now();
                for (ssize_t i = 0; i < n; ++i) receive(buf[i], t);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            hang_up_now();  // EIO: the pty is gone
            return;
        }
        advance();
    }

    // --- the module --------------------------------------------------------------------

    // Takes waiting input while no command is running.
    void advance()
    {
        while (!busy && !pending.empty() && pty->is_open()) {
            Input in = std::move(pending.front());
            pending.pop_front();
            if (state.echo && state.unsynced_ats == 0 && !replaying()) speak(std::string(1, in.byte));
            if (in.ends_line) execute(in.line, in.text);
        }
    }

    std::string next_urc_line(const Scenario& sc) { return sc.urcs[next_urc++ % sc.urcs.size()]; }

    // An unsolicited line, framed, recorded once written.
    void speak_unsolicited(std::string line)
    {
        std::string framed = detail::frame_line(line);
        speak(std::move(framed),
              [this, line = std::move(line)]() mutable { record.unsolicited(std::move(line)); });
    }

    void tell(detail::Later& l)
    {
        state.now = Clock::now();
        if (!l.fire || l.fire(state)) speak_unsolicited(std::move(l.line));
    }

    void execute(std::size_t line_index, const std::string& raw)
    {
        const Scenario sc = snapshot();
        if (sc.silent) return;
        const std::string_view line = trim(raw);
        if (state.unsynced_ats > 0) {
            if (istarts_with(line, "AT") && line.size() == 2) --state.unsynced_ats;
            return;
        }
        if (line.empty()) return;
        const CommandOverride* rule = nullptr;
        for (const auto& o : sc.overrides)
            if (istarts_with(line, trim(o.prefix))) rule = &o;
        if (rule && rule->never) return;
        if (!sc.hang_up_on.empty() && istarts_with(line, trim(sc.hang_up_on))) {
            hang_up_now();
            return;
        }

        if (player && replay(line_index, raw, line, sc)) return;

        state.now = Clock::now();
        detail::Reply reply = detail::respond(state, sc, line);
        ++commands;
        busy = true;
        if (sc.junk_every > 0 && commands % static_cast<std::uint64_t>(sc.junk_every) == 0) speak(sc.junk);
        if (sc.urc_after_echo_every > 0 && !sc.urcs.empty() &&
            commands % static_cast<std::uint64_t>(sc.urc_after_echo_every) == 0)
            speak_unsolicited(next_urc_line(sc));

        const Clock::duration delay = rule ? Clock::duration(rule->delay) : scaled(sc, reply.delay_key);
        at(Clock::now() + delay, [this, line_index, reply = std::move(reply), sc]() mutable {
            speak(detail::frame_answer(reply), [this, line_index, text = reply.final_result] {
                if (text.empty()) return;
                record.result(text, line_index);
            });
            std::vector<detail::Later> later;
            for (auto& l : reply.later) {
                if (l.delay_key.empty())
                    tell(l);  // together with the answer
                else
                    later.push_back(std::move(l));
            }
            auto done = [this, later = std::move(later), sc]() mutable {
                busy = false;
                for (auto& l : later) {
                    const auto when = Clock::now() + scaled(sc, l.delay_key);
                    at(when, [this, l = std::move(l)]() mutable { tell(l); });
                }
                advance();
            };
            if (reply.data.empty()) {
                push({}, std::move(done));
                return;
            }
            // Data of its own (a read's): a separate write a moment after the result has gone
            // out, as over a real UART; the module takes the next command once it is written.
            const Clock::duration gap =
                reply.data_delay_key.empty() ? Clock::duration{} : scaled(sc, reply.data_delay_key);
            push({}, [this, gap, data = std::move(reply.data), done = std::move(done)]() mutable {
                at(Clock::now() + gap, [this, data = std::move(data), done = std::move(done)]() mutable {
                    speak(std::move(data));
                    push({}, std::move(done));
                });
            });
        });
    }

    // --- replaying a recording (tools/modem/replay/player.h) ---------------------------------

    // The recording, not the module's own echo, says what is echoed.
    bool replaying() const { return player && (!player->finished() || player->strict()); }

    // Plays the recording's step for a command line; false: the usual module answers it.
    bool replay(std::size_t line_index, const std::string& raw, std::string_view line, const Scenario& sc)
    {
        ReplayStep step = player->next(line);
        switch (step.kind) {
        case ReplayStep::Kind::fallback: return false;
        case ReplayStep::Kind::silent: return true;
        case ReplayStep::Kind::mismatch:
            step.answer = {ReplayWrite{Millis(0), detail::frame_line("ERROR"), "ERROR", {}}};
            break;
        case ReplayStep::Kind::answer:
            // The module's state follows the recording, so that the usual module carries on
            // from where it ends (echo off after a recorded ATE0, the context up, ...).
            // What the module does of its own accord later (the context up after +APP PDP,
            // the response held after +SHREQ) is kept too, without its lines.
            for (detail::Later& l : detail::respond(state, sc, line).later)
                if (l.fire) l.fire(state);
            break;
        }
        if (step.echo) step.answer.insert(step.answer.begin(), ReplayWrite{Millis(0), raw + "\r", {}, {}});
        auto after = std::make_shared<std::vector<ReplayWrite>>(std::move(step.after));
        if (step.answer.empty()) {  // recorded without an answer
            play(after, 0, std::nullopt, {});
            return true;
        }
        busy = true;
        play(std::make_shared<std::vector<ReplayWrite>>(std::move(step.answer)), 0, line_index,
             [this, after] {
                 busy = false;
                 play(after, 0, std::nullopt, {});
                 advance();
             });
        return true;
    }

    // Writes writes[i..] one after another, each its delay after the one before; then runs
    // then. Final results are recorded against the command line, other lines as sent of
    // the module's own accord.
    void play(std::shared_ptr<std::vector<ReplayWrite>> writes, std::size_t i,
              std::optional<std::size_t> line_index, std::function<void()> then)
    {
        if (i >= writes->size()) {
            if (then) then();
            return;
        }
        at(Clock::now() + (*writes)[i].delay,
           [this, writes, i, line_index, then = std::move(then)]() mutable {
               speak((*writes)[i].bytes, [this, writes, i, line_index] {
                   const ReplayWrite& w = (*writes)[i];
                   if (line_index && !w.final_result.empty())
                       record.result(w.final_result, *line_index);
                   else if (!line_index && !w.unsolicited.empty())
                       record.unsolicited(w.unsolicited);
               });
               // On once the bytes are written, or at once while the module is silent and writes
               // nothing, so that a silent spell never leaves the module busy for good.
               push({}, [this, writes, i, line_index, then = std::move(then)]() mutable {
                   play(writes, i + 1, line_index, std::move(then));
               });
           });
    }

    void arm_idle_urcs()
    {
        const std::uint64_t gen = ++idle_generation;
        const Millis period = snapshot().urc_idle_period;
        if (period.count() <= 0) return;
        at(Clock::now() + period, [this, gen] { idle_tick(gen); });
    }

    void idle_tick(std::uint64_t gen)
    {
        if (gen != idle_generation) return;
        const Scenario sc = snapshot();
        if (!busy && pending.empty() && out.empty() && !sc.urcs.empty()) speak_unsolicited(next_urc_line(sc));
        if (sc.urc_idle_period.count() > 0)
            at(Clock::now() + sc.urc_idle_period, [this, gen] { idle_tick(gen); });
    }

    void arm_hang_up()
    {
        const std::uint64_t gen = ++hang_up_generation;
        const Millis after = snapshot().hang_up_after;
        if (after.count() > 0)
            at(started + after, [this, gen] {
                if (gen == hang_up_generation) hang_up_now();
            });
    }

    void hang_up_now()
    {
        if (!pty->is_open()) return;
        pty->close();
        link.withdraw();
        out.clear();
        timers.clear();
        pending.clear();
        record.hung_up();
    }

    // --- the loop ----------------------------------------------------------------------

    bool run_posted()
    {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
            tasks.swap(posted);
        }
        for (auto& t : tasks) t();
        return true;
    }

    void fire_timers()
    {
        while (!timers.empty() && timers.begin()->first <= Clock::now()) {
            auto fn = std::move(timers.begin()->second);
            timers.erase(timers.begin());
            fn();
        }
    }

    int poll_timeout() const
    {
        std::optional<Clock::time_point> next;
        if (!timers.empty()) next = timers.begin()->first;
        if (!out.empty() && !want_write) {
            const auto ready = out.front().sent == 0 ? last_write + out.front().gap : Clock::now();
            next = next ? std::min(*next, ready) : ready;
        }
        if (!next) return -1;
        const auto wait = std::chrono::ceil<Millis>(*next - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
    }

    void run()
    {
        while (run_posted()) {
            fire_timers();
            write_out();
            if (!pty->is_open()) break;
            pollfd fds[2] = {{pty->master(), static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0},
                             {wake_read.get(), POLLIN, 0}};
            if (::poll(fds, 2, poll_timeout()) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents & POLLIN) {
                char buf[64];
                while (::read(wake_read.get(), buf, sizeof buf) > 0) {}
            }
            if (fds[0].revents & POLLOUT) want_write = false;
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_in();
        }
        std::vector<std::function<void()>> left;
        {
            std::lock_guard lock(mutex);
            running = false;
            left.swap(posted);
        }
        for (auto& t : left)  // callers may be waiting on these; the fds are closed or about to be
            t();
    }
};

ModemSim::ModemSim(Scenario scenario) : impl_(std::make_unique<Impl>(std::move(scenario))) {}

ModemSim::~ModemSim()
{
    stop();
}

void ModemSim::start(const std::string& link_path, std::optional<DeviceOwner> owner)
{
    Impl& m = *impl_;
    if (m.thread.joinable()) throw std::logic_error("ModemSim::start called twice");

    detail::Pty pty(owner);

    int pipe_fds[2];
    if (::pipe(pipe_fds) < 0) throw detail::os_error("pipe");
    detail::Fd wake_read(pipe_fds[0]), wake_write(pipe_fds[1]);
    for (int fd : pipe_fds) detail::set_flags(fd, FD_CLOEXEC, O_NONBLOCK);

    m.pty.emplace(std::move(pty));
    m.wake_read = std::move(wake_read);
    m.wake_write = std::move(wake_write);
    if (!link_path.empty()) m.link_err = m.link.publish(link_path, m.pty->device());

    const Scenario sc = m.snapshot();
    m.state = detail::ModuleState::power_up(sc);
    m.rng.seed(sc.seed);
    m.started = Clock::now();
    if (sc.replay) {
        m.player.emplace(sc.replay, sc.replay_options);
        m.play(std::make_shared<std::vector<ReplayWrite>>(m.player->opening()), 0, std::nullopt, {});
    }
    m.arm_idle_urcs();
    m.arm_hang_up();
    {
        std::lock_guard lock(m.mutex);
        m.running = true;
    }
    m.thread = std::thread([&m] { m.run(); });
}

void ModemSim::stop()
{
    Impl& m = *impl_;
    if (!m.thread.joinable()) return;
    {
        std::lock_guard lock(m.mutex);
        m.stopping = true;
    }
    const char b = 1;
    [[maybe_unused]] auto n = ::write(m.wake_write.get(), &b, 1);
    m.thread.join();
    m.link.withdraw();
    m.pty->close();
}

std::string ModemSim::device_path() const
{
    return impl_->pty ? impl_->pty->device() : std::string();
}
std::string ModemSim::link_path() const
{
    return impl_->link.path();
}
std::string ModemSim::link_error() const
{
    return impl_->link_err;
}

void ModemSim::hang_up()
{
    std::promise<void> done;
    auto f = done.get_future();
    if (impl_->post([this, &done] {
            impl_->hang_up_now();
            done.set_value();
        }))
        f.wait();
}

bool ModemSim::hung_up() const
{
    return impl_->record.is_hung_up();
}

void ModemSim::send_raw(std::string bytes)
{
    impl_->post([this, b = std::move(bytes)]() mutable { impl_->push(std::move(b)); });
}

FloodSummary ModemSim::flood(std::size_t size, std::uint64_t seed)
{
    std::string bytes = flood_payload(size, seed);
    const FloodSummary summary{bytes.size(), checksum(bytes)};
    send_raw(std::move(bytes));
    return summary;
}

Scenario ModemSim::scenario() const
{
    return impl_->snapshot();
}

void ModemSim::update(const std::function<void(Scenario&)>& change)
{
    {
        std::lock_guard lock(impl_->mutex);
        change(impl_->scenario);
    }
    impl_->post([this] {
        impl_->arm_idle_urcs();
        impl_->arm_hang_up();
    });
}

Record ModemSim::record() const
{
    return impl_->record.copy();
}

bool ModemSim::wait_until(const std::function<bool(const Record&)>& pred, Millis timeout) const
{
    return impl_->record.wait_until(pred, timeout);
}

bool ModemSim::wait_for_lines(std::size_t count, Millis timeout) const
{
    return wait_until([count](const Record& r) { return r.lines.size() >= count; }, timeout);
}

bool ModemSim::wait_for_line(std::string_view text, Millis timeout) const
{
    return wait_until(
        [text](const Record& r) {
            return std::any_of(r.lines.begin(), r.lines.end(),
                               [&](const ReceivedLine& l) { return l.text == text; });
        },
        timeout);
}

}  // namespace talvero::sim
