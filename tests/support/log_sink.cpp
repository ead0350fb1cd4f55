/*
 * Collects log lines from several threads and lets a test copy them or block until a given line or
 * number of lines is there. One mutex guards the entries, and a condition variable announces each
 * addition, so waiting threads sleep instead of polling. The expected transcript for a silent
 * module is built separately and touches no recorder.
 */
#include "tests/support/log_sink.h"

namespace talvero::test {

void RecordingSink::log(text::LogKind kind, std::string_view msg)
{
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({kind, std::string(msg)});
    }
    changed_.notify_all();
}

std::vector<Entry> RecordingSink::entries() const
{
    std::lock_guard lock(mutex_);
    // The copy is made while the lock is held; a reference would let the caller read during a
    // push_back.
    return entries_;
}

std::vector<std::string> RecordingSink::messages() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : entries_) {
        // Appended rather than a chain of + from a literal: GCC 12 at -O3 reports a false
        // -Wrestrict inside std::string for that.
        std::string line(1, '[');
        line.append(text::kind_name(e.kind)).append("] ").append(e.msg);
        out.push_back(std::move(line));
    }
    return out;
}

bool RecordingSink::wait_for(const std::string& msg, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so a line recorded before the call counts too.
    return changed_.wait_for(lock, timeout, [&] {
        for (const auto& e : entries_) {
            if (e.msg == msg) return true;
        }
        return false;
    });
}

bool RecordingSink::wait_for_count(std::size_t n, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return entries_.size() >= n; });
}

std::vector<std::string> silent_line_log(const std::string& cmd)
{
    std::vector<std::string> out;
    // Twenty tries give 40 lines; with the two restart lines, ten probes and the final error the
    // list has 53.
    for (int i = 1; i <= 20; ++i) {
        out.push_back("[TX] " + cmd);
        out.push_back("[WARN] No response for '" + cmd + "' (try " + std::to_string(i) + "/20)");
    }
    out.push_back("[ERROR] No response after max retries. Restarting link...");
    out.push_back("[INFO] Restarting AT communication...");
    for (int i = 0; i < 10; ++i) out.push_back("[TX] AT");
    out.push_back("[ERROR] Failed to restore AT link. Check connection.");
    return out;
}

}  // namespace talvero::test
