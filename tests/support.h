#pragma once
// Test fixtures: a pseudo-terminal whose far end the test plays, a log recorder, polling
// waits that keep the Qt event loop running, and answering modal boxes and prompts.

#include "console/log_format.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QPointer>
#include <QTimer>

class QTextDocument;
class QWidget;

namespace talvero::test {

using namespace std::chrono_literals;

#if !defined(_WIN32)
// A pseudo-terminal pair; the test writes and reads the master side as the device.
class Pty {
public:
    // Raw on both sides; ok() is false where ptys are unavailable. With keep_slave the
    // line stays up while the program has it closed (between Disconnect and Connect);
    // without it, the test sees the hang-up when the program closes the port.
    explicit Pty(bool keep_slave = true);
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& slave_path() const { return slave_; }
    int master() const { return master_; }
    // A second descriptor on the device side (a dup of the kept one, so it predates the
    // program's exclusive open and works for any user), for playing another process that
    // reads the same device. -1 without keep_slave. The caller closes it.
    int duplicate_slave() const;

    void write(const std::string& bytes);
    // Whatever the program wrote, waiting up to timeout for at least min_bytes in all.
    std::string read(std::size_t min_bytes, std::chrono::milliseconds timeout = 2s);
    void hang_up();  // closes the master: the program's side sees the line drop
    // True once the program's side has closed the line (only without keep_slave).
    bool peer_closed(std::chrono::milliseconds timeout);

private:
    int master_ = -1;
    int keep_slave_ = -1;  // keeps the line up until the program opens it
    std::string slave_;
};

// Another program reading the same device, as ModemManager does when it probes a newly
// attached modem: on a thread of its own it takes whatever bytes it can get first, from a
// descriptor of its own, until destroyed or the line hangs up.
class SecondReader {
public:
    explicit SecondReader(const Pty& pty);
    ~SecondReader();
    SecondReader(const SecondReader&) = delete;
    SecondReader& operator=(const SecondReader&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::size_t bytes_taken() const { return taken_.load(); }
    bool saw_hang_up() const { return hung_up_.load(); }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> taken_{0};
    std::atomic<bool> hung_up_{false};
    std::thread thread_;
};
#endif

struct Entry {
    text::LogKind kind;
    std::string msg;
};

// Records log lines from any thread.
class RecordingSink final : public text::LogSink {
public:
    void log(text::LogKind kind, std::string_view msg) override;
    std::vector<Entry> entries() const;
    std::vector<std::string> messages() const;
    // Waits until some recorded line equals msg.
    bool wait_for(const std::string& msg, std::chrono::milliseconds timeout);
    bool wait_for_count(std::size_t n, std::chrono::milliseconds timeout);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
};

// Polls pred, running the Qt event loop between polls, until it holds or timeout passes.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

// Once a modal dialog is up, hands it to answer (which should accept or reject it).
// Returns at once; the answer happens from the event loop. Deleting the returned watcher
// stops waiting.
QPointer<QTimer> answer_next_modal(std::function<void(QWidget*)> answer,
                                   std::chrono::milliseconds timeout = 10s);

// Types text into the next QInputDialog and accepts it (nullopt: cancels it).
void answer_next_prompt(std::optional<std::string> text, std::string* title_seen = nullptr,
                        std::string* label_seen = nullptr, std::chrono::milliseconds timeout = 10s);

// The log view's lines without their "[timestamp] " prefix, e.g. "[TX] AT".
std::vector<std::string> log_lines_without_time(const QWidget* log_view);

// The log view's lines, counted, and the last n of them (oldest first) as shown, with
// their time stamps: both walk the document's blocks, so they stay cheap on a huge log.
std::size_t view_line_count(const QTextDocument* doc);
std::vector<std::string> last_view_lines(const QTextDocument* doc, std::size_t n);

bool contains_line(const std::vector<std::string>& lines, const std::string& line);
std::size_t count_lines(const std::vector<std::string>& lines, const std::string& line);
// Index of the first line equal to line at or after from, or -1.
long index_of(const std::vector<std::string>& lines, const std::string& line, std::size_t from = 0);

#if !defined(_WIN32)
std::size_t open_descriptor_count();
// Each open descriptor as "N -> target", to say which one a leak check found.
std::vector<std::string> open_descriptors();

// The process's peak resident memory (VmHWM) in KiB, or -1.
long peak_rss_kb();
#endif

// What the log shows for cmd on a module that never answers, with the default 20 tries:
// every try and its warning, then the failed link recovery.
std::vector<std::string> silent_line_log(const std::string& cmd);

}  // namespace talvero::test
