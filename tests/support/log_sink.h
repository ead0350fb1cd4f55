#pragma once
// The log as the program's parts write it (text::LogSink), recorded for a test to read, and
// what the log shows for a command a silent module never answers.

#include "text/log_record.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace talvero::test {

struct Entry {
    text::LogKind kind;
    std::string msg;
};

// Records log lines from any thread.
class RecordingSink final : public text::LogSink {
public:
    void log(text::LogKind kind, std::string_view msg) override;
    std::vector<Entry> entries() const;
    // Each line as "[KIND] msg".
    std::vector<std::string> messages() const;
    // Waits until some recorded line equals msg.
    bool wait_for(const std::string& msg, std::chrono::milliseconds timeout);
    bool wait_for_count(std::size_t n, std::chrono::milliseconds timeout);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
};

// What the log shows for cmd on a module that never answers, with the default 20 tries:
// every try and its warning, then the failed link recovery.
std::vector<std::string> silent_line_log(const std::string& cmd);

}  // namespace talvero::test
