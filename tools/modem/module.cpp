/*
 * Plays the module's side of the line: receive() collects bytes, advance() handles them in order,
 * and speak() puts answers on the write queue. busy_ holds commands to one at a time: execute()
 * sets it, and the callback answer() queues behind the reply clears it and calls advance() again,
 * while new input waits in pending_. A reply can open a download, during which bytes are file
 * data; its end produces a second reply that takes the same way out through answer().
 */
#include "tools/modem/module.h"

#include "tools/modem/base/at_text.h"

#include <algorithm>

namespace talvero::sim::detail {

Module::Module(EventLoop& loop, WriteQueue& out, Recorder& record, const SharedScenario& scenario,
               std::function<void()> hang_up)
    : loop_(loop), out_(out), record_(record), scenario_(scenario), hang_up_(std::move(hang_up))
{
}

void Module::power_up()
{
    const Scenario sc = scenario_.copy();
    started_ = Clock::now();
    state_ = ModuleState::power_up(sc, started_);
    rng_.seed(sc.seed);
    if (sc.replay) {
        player_.emplace(sc.replay, sc.replay_options);
        play(std::make_shared<std::vector<ReplayWrite>>(player_->opening()), 0, std::nullopt, {});
    }
    arm_idle_urcs();
    arm_hang_up();
}

void Module::rearm()
{
    arm_idle_urcs();
    arm_hang_up();
}

void Module::line_down()
{
    // Also ends the loop in advance(), which may be the very caller whose command hung up.
    line_down_ = true;
    pending_.clear();
    download_.reset();
}

// --- input -------------------------------------------------------------------------------

void Module::receive(char b, Clock::time_point t)
{
    if (download_) {  // a file's byte: any value, no echo, no line
        download_->bytes += b;
        // The next byte is command input again: with size 3 and "abc\r" coming in, the c closes
        // the download and the CR ends a command line.
        if (download_->bytes.size() == download_->download->size) close_download(true);
        return;
    }
    if (after_cr_ && b == '\n') {  // the LF of a CR LF: neither echoed nor part of a line
        after_cr_ = false;
        return;
    }
    after_cr_ = false;
    if (b == '\r') {
        // Recorded on arrival, even if the command has to wait its turn. A lone CR has no first
        // byte, so its own time stands for both.
        const std::size_t idx = record_.line(line_text_, line_first_.value_or(t), t);
        pending_.push_back(Input{b, true, idx, std::move(line_text_)});
        // A moved-from string may hold anything; clearing it makes the next line start empty.
        line_text_.clear();
        line_first_.reset();
        after_cr_ = true;
        return;
    }
    if (!line_first_) line_first_ = t;
    if (b == '\b' || b == '\x7f') {
        if (!line_text_.empty()) line_text_.pop_back();
    } else {
        line_text_ += b;
    }
    // A backspace edits the text but is still queued for echo like any other byte.
    pending_.push_back(Input{b, false, 0, {}});
}

void Module::advance()
{
    while (!busy_ && !pending_.empty() && !line_down_) {
        Input in = std::move(pending_.front());
        pending_.pop_front();
        // The echo setting is read when the byte's turn comes, so a command that changes it also
        // affects bytes that arrived behind it.
        if (state_.echo && state_.unsynced_ats == 0 && !replaying()) speak(std::string(1, in.byte));
        if (in.ends_line) execute(in.line, in.text);
    }
}

// --- output ------------------------------------------------------------------------------

void Module::speak(std::string bytes, std::function<void()> done)
{
    bool split = false;
    long long lo = 0, hi = 0;
    const bool silent = scenario_.read([&](const Scenario& s) {
        split = s.split_writes;
        lo = s.split_gap_min.count();
        hi = std::max(lo, static_cast<long long>(s.split_gap_max.count()));
        return s.silent;
    });
    // done is dropped along with the bytes. The callback that clears busy_ must therefore go
    // straight to out_, as answer() does, or a module silenced in mid-command would stay busy for
    // good.
    if (silent) return;
    if (!split || bytes.size() < 2) {
        out_.push(std::move(bytes), std::move(done));
        return;
    }
    std::vector<WirePiece> pieces = split_for_wire(bytes, rng_, lo, hi);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        // done goes with the last piece, so it stands for the whole text.
        out_.push(std::move(pieces[i].bytes), last ? std::move(done) : std::function<void()>{},
                  pieces[i].gap);
    }
}

void Module::speak_unsolicited(std::string line)
{
    // Framed first, since the callback takes the line itself for the record.
    std::string framed = frame_line(line);
    speak(std::move(framed),
          [this, line = std::move(line)]() mutable { record_.unsolicited(std::move(line)); });
}

void Module::tell(Later& l)
{
    state_.now = Clock::now();
    if (!l.fire || l.fire(state_)) speak_unsolicited(std::move(l.line));
}

std::string Module::next_urc_line(const Scenario& sc)
{
    // Goes round the list: with 3 lines, a count of 4 gives index 1. The caller makes sure the
    // list is not empty, as the remainder by 0 is undefined.
    return sc.urcs[next_urc_++ % sc.urcs.size()];
}

Clock::duration Module::scaled(const Scenario& sc, const std::string& key) const
{
    auto it = sc.delays.find(key);
    // A key without an entry counts as 10 ms, which a time_scale of 0.5 makes 5 ms.
    const double ms = it == sc.delays.end() ? 10.0 : static_cast<double>(it->second.count());
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(ms * sc.time_scale));
}

// --- a command line ----------------------------------------------------------------------

void Module::execute(std::size_t line_index, const std::string& raw)
{
    // This one copy serves the command through to its answer and later lines, so an update in
    // between does not change it halfway.
    const Scenario sc = scenario_.copy();
    if (sc.silent) return;
    const std::string_view line = trim(raw);
    if (state_.unsynced_ats > 0) {
        // With a count of 2, the first two bare ATs get no answer and the third does; other lines
        // are swallowed without counting.
        if (istarts_with(line, "AT") && line.size() == 2) --state_.unsynced_ats;
        return;
    }
    if (line.empty()) return;
    const CommandOverride* rule = nullptr;
    // No break on a match: when several prefixes fit, the last override in the list wins.
    for (const auto& o : sc.overrides)
        if (istarts_with(line, trim(o.prefix))) rule = &o;
    if (rule && rule->never) return;
    if (!sc.hang_up_on.empty() && istarts_with(line, trim(sc.hang_up_on))) {
        hang_up_();
        return;
    }

    if (player_ && replay(line_index, raw, line, sc)) return;

    state_.now = Clock::now();
    Reply reply = respond(state_, sc, line);
    ++commands_;
    busy_ = true;
    // Junk and the unsolicited line go out now, ahead of the delayed answer. With junk_every at 3,
    // commands 3, 6 and 9 get it.
    if (sc.junk_every > 0 && commands_ % static_cast<std::uint64_t>(sc.junk_every) == 0) speak(sc.junk);
    if (sc.urc_after_echo_every > 0 && !sc.urcs.empty() &&
        commands_ % static_cast<std::uint64_t>(sc.urc_after_echo_every) == 0)
        speak_unsolicited(next_urc_line(sc));

    // An override's delay is taken as it stands, without time_scale.
    const Clock::duration delay = rule ? Clock::duration(rule->delay) : scaled(sc, reply.delay_key);
    loop_.at(Clock::now() + delay, [this, line_index, reply = std::move(reply), sc]() mutable {
        answer(line_index, std::move(reply), sc);
    });
}

void Module::answer(std::size_t line_index, Reply reply, const Scenario& sc)
{
    for (std::string& line : reply.unsolicited_first) speak_unsolicited(std::move(line));
    speak(frame_answer(reply), [this, line_index, text = reply.final_result] {
        if (!text.empty()) record_.result(text, line_index);
    });
    if (reply.download) {
        // Still busy: the bytes come first, then the final result and the next command.
        out_.push({}, [this, line_index, download = std::move(reply.download), sc] {
            open_download(line_index, download, sc);
        });
        return;
    }
    std::vector<Later> later;
    for (auto& l : reply.later) {
        // Sent before done is queued, so it precedes anything the next command says.
        if (l.delay_key.empty())
            tell(l);  // together with the answer
        else
            later.push_back(std::move(l));
    }
    auto done = [this, later = std::move(later), sc]() mutable {
        busy_ = false;
        for (auto& l : later) {
            // Counted from the moment the answer has gone out, not from the command.
            const auto when = Clock::now() + scaled(sc, l.delay_key);
            loop_.at(when, [this, l = std::move(l)]() mutable { tell(l); });
        }
        advance();
    };
    if (reply.data.empty()) {
        out_.push({}, std::move(done));
        return;
    }
    // Data of its own (a read's): a separate write a moment after the result has gone out, as
    // over a real UART; the module takes the next command once it is written.
    const Clock::duration gap =
        reply.data_delay_key.empty() ? Clock::duration{} : scaled(sc, reply.data_delay_key);
    out_.push({}, [this, gap, data = std::move(reply.data), done = std::move(done)]() mutable {
        loop_.at(Clock::now() + gap, [this, data = std::move(data), done = std::move(done)]() mutable {
            speak(std::move(data));
            out_.push({}, std::move(done));
        });
    });
}

void Module::open_download(std::size_t line_index, std::shared_ptr<const Download> download,
                           const Scenario& sc)
{
    after_cr_ = false;  // a LF first is the file's, not the end of the command line
    // The time-out below keeps this number, so one left over from an earlier download cannot close
    // a later one.
    const std::uint64_t gen = ++download_generation_;
    const Millis within = download->within;
    download_ = Taking{line_index, std::move(download), {}, sc};
    if (download_->download->size == 0) {
        close_download(true);
        return;
    }
    // The host's own window for the bytes, as it gave it: not scaled.
    loop_.at(Clock::now() + within, [this, gen] {
        if (download_ && gen == download_generation_) close_download(false);
    });
}

void Module::close_download(bool complete)
{
    Taking taking = std::move(*download_);
    // Closed before the reply is made, so bytes that arrive during its delay are read as command
    // input.
    download_.reset();
    ++download_generation_;
    state_.now = Clock::now();
    Reply reply;
    if (complete) {
        reply = taking.download->finish(state_, taking.bytes);
    } else {
        // Late: refused at once, and nothing is written; what comes after is command-line
        // input again.
        reply.final_result = "ERROR";
    }
    const Clock::duration delay = complete ? scaled(taking.sc, reply.delay_key) : Clock::duration{};
    loop_.at(Clock::now() + delay,
             [this, line_index = taking.line_index, reply = std::move(reply),
              sc = std::move(taking.sc)]() mutable { answer(line_index, std::move(reply), sc); });
}

// --- of its own accord -------------------------------------------------------------------

void Module::arm_idle_urcs()
{
    // Ticks armed earlier hold an older number and stop, so a rearm does not leave two series
    // running.
    const std::uint64_t gen = ++idle_generation_;
    const Millis period = scenario_.read([](const Scenario& s) { return s.urc_idle_period; });
    if (period.count() <= 0) return;
    loop_.at(Clock::now() + period, [this, gen] { idle_tick(gen); });
}

void Module::idle_tick(std::uint64_t gen)
{
    if (gen != idle_generation_) return;
    const Scenario sc = scenario_.copy();
    // Speaks only when the line is quiet; a tick that falls in a command is skipped, not put off.
    if (!busy_ && pending_.empty() && out_.empty() && !sc.urcs.empty()) speak_unsolicited(next_urc_line(sc));
    // Uses the period as it is now; at 0 the series ends until rearm() starts another.
    if (sc.urc_idle_period.count() > 0)
        loop_.at(Clock::now() + sc.urc_idle_period, [this, gen] { idle_tick(gen); });
}

void Module::arm_hang_up()
{
    const std::uint64_t gen = ++hang_up_generation_;
    // Counted from power-up, not from the rearm: 5 s set 3 s in leaves 2 s, and a time already
    // past fires on the loop's next turn.
    const Millis after = scenario_.read([](const Scenario& s) { return s.hang_up_after; });
    if (after.count() > 0)
        loop_.at(started_ + after, [this, gen] {
            if (gen == hang_up_generation_) hang_up_();
        });
}

}  // namespace talvero::sim::detail
