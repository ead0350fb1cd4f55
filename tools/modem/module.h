#pragma once
// The module itself, on the module's thread: it takes what the program sends byte by byte
// as the module's input buffer does (echo, then the command line once its CR has come, one
// command at a time), answers each line from the command table (commands.h) after the line's
// delay, sends later and unsolicited lines of its own accord, and plays a recording in place
// of its own answers while there is one (module_replay.cpp).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "tools/modem/commands.h"
#include "tools/modem/event_loop.h"
#include "tools/modem/recorder.h"
#include "tools/modem/replay/player.h"
#include "tools/modem/scenario.h"
#include "tools/modem/write_queue.h"

namespace talvero::sim::detail {

// The scenario, changed from any thread. The module reads it anew for each command line, so
// a change counts from the next one.
class SharedScenario {
public:
    explicit SharedScenario(Scenario scenario) : scenario_(std::move(scenario)) {}
    Scenario copy() const
    {
        std::lock_guard lock(mutex_);
        return scenario_;
    }
    void change(const std::function<void(Scenario&)>& change)
    {
        std::lock_guard lock(mutex_);
        change(scenario_);
    }
    // A few fields, without copying the rest.
    template <class Read>
    auto read(Read&& read) const
    {
        std::lock_guard lock(mutex_);
        return read(scenario_);
    }

private:
    mutable std::mutex mutex_;
    Scenario scenario_;
};

class Module {
public:
    // hang_up pulls the cable: the module's thread calls it when a scenario says so.
    Module(EventLoop& loop, WriteQueue& out, Recorder& record, const SharedScenario& scenario,
           std::function<void()> hang_up);

    // Before the loop runs: the state at power-up, the recording's opening lines, the timers
    // of unsolicited lines and of the cable pulled.
    void power_up();
    // A byte from the program, arrived at t. Lines are recorded at their CR.
    void receive(char byte, Clock::time_point t);
    // Takes waiting input while no command is running.
    void advance();
    // After a scenario change: the idle lines and the hang-up timer start again from it.
    void rearm();
    // The line is gone: waiting input is dropped and nothing more is taken.
    void line_down();

private:
    // A byte as the module's command reader takes it; a CR carries the completed line.
    struct Input {
        char byte = 0;
        bool ends_line = false;
        std::size_t line = 0;
        std::string text;
    };

    // What the module says: nothing while silent; in pieces when answers are split.
    void speak(std::string bytes, std::function<void()> done = {});
    // An unsolicited line, framed, recorded once written.
    void speak_unsolicited(std::string line);
    void tell(Later& later);
    void execute(std::size_t line_index, const std::string& raw);
    // The reply's answer, then its data and later lines; the next command after them. A
    // reply that prompts for bytes takes them first (download_).
    void answer(std::size_t line_index, Reply reply, const Scenario& sc);
    // The prompt is out: from now on the bytes are the command's, until its count or time.
    void open_download(std::size_t line_index, std::shared_ptr<const Download> download, const Scenario& sc);
    // The bytes have all come (complete) or their time is up.
    void close_download(bool complete);
    std::string next_urc_line(const Scenario& sc);
    Clock::duration scaled(const Scenario& sc, const std::string& key) const;
    void arm_idle_urcs();
    void idle_tick(std::uint64_t generation);
    void arm_hang_up();

    // module_replay.cpp
    bool replaying() const;
    bool replay(std::size_t line_index, const std::string& raw, std::string_view line, const Scenario& sc);
    void play(std::shared_ptr<std::vector<ReplayWrite>> writes, std::size_t i,
              std::optional<std::size_t> line_index, std::function<void()> then);

    EventLoop& loop_;
    WriteQueue& out_;
    Recorder& record_;
    const SharedScenario& scenario_;
    std::function<void()> hang_up_;

    ModuleState state_;
    Clock::time_point started_;
    std::string line_text_;
    std::optional<Clock::time_point> line_first_;
    bool after_cr_ = false;
    std::deque<Input> pending_;  // received, not yet taken by the command reader
    bool busy_ = false;          // a command is running; input waits, as in the module's buffer
    bool line_down_ = false;
    std::mt19937_64 rng_;
    std::uint64_t commands_ = 0;
    std::size_t next_urc_ = 0;
    std::uint64_t idle_generation_ = 0;
    std::uint64_t hang_up_generation_ = 0;
    std::optional<ReplayPlayer> player_;

    // Bytes taken by count after a prompt (AT+CFSWFILE's DOWNLOAD).
    struct Taking {
        std::size_t line_index = 0;
        std::shared_ptr<const Download> download;
        std::string bytes;
        Scenario sc;
    };
    std::optional<Taking> download_;
    std::uint64_t download_generation_ = 0;
};

}  // namespace talvero::sim::detail
