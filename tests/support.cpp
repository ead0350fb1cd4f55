/*
 * Plays the far end of a serial line over a pseudo-terminal, records log entries, and drives and
 * inspects Qt windows for the tests. Pty holds the master side, and SecondReader competes for its
 * input on a duplicate of the slave descriptor that Pty keeps. RecordingSink stores entries under
 * a mutex and wakes waiting threads. Dialog helpers must be armed before the call that opens the
 * box, because they answer from a timer inside its event loop. The remaining functions turn log
 * views, line lists and process state into values a test can compare.
 */
#include "tests/support.h"

#include "console/qt_text.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace talvero::test {

#if !defined(_WIN32)

// Any failure up to the slave's name leaves master_ at -1. With keep_slave the object holds the
// slave open itself, which duplicate_slave() needs and which stops peer_closed() from seeing the
// other side leave.
Pty::Pty(bool keep_slave)
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return;
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        ::close(master_);
        master_ = -1;
        return;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        ::close(master_);
        master_ = -1;
        return;
    }
    slave_ = name;
    // Raw mode passes bytes unchanged: the default settings would echo input back to the far end
    // and translate carriage returns and newlines.
    termios tio{};
    ::tcgetattr(master_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master_, TCSANOW, &tio);
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0) {
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        if (keep_slave)
            keep_slave_ = slave;
        else
            ::close(slave);
    }
}

Pty::~Pty()
{
    if (keep_slave_ >= 0) ::close(keep_slave_);
    if (master_ >= 0) ::close(master_);
}

// The duplicate is a descriptor of its own, so it stays open when hang_up() closes the kept one,
// and the caller must close it. Gives -1 if no slave was kept.
int Pty::duplicate_slave() const
{
    return keep_slave_ >= 0 ? ::fcntl(keep_slave_, F_DUPFD_CLOEXEC, 0) : -1;
}

void Pty::write(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        // A write may take only part of the bytes, so the loop goes on from where it stopped.
        // Interruptions are retried; another error ends the call without telling the caller.
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            return;
    }
}

// May return more than min_bytes, since each read takes what is there up to the buffer's size, or
// fewer if the time runs out or the line hangs up.
std::string Pty::read(std::size_t min_bytes, std::chrono::milliseconds timeout)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < min_bytes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{master_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the time left is worked out
        // anew.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        // After a hang-up, buffered bytes still come with POLLIN; a failed read without POLLIN
        // means nothing more is left.
        if (n > 0)
            out.append(buf, static_cast<std::size_t>(n));
        else if (n <= 0 && !(p.revents & POLLIN))
            break;
    }
    return out;
}

// The master reports POLLHUP while no slave descriptor is open. That also holds before a port
// first opens the line, because the constructor has already opened and closed the slave.
bool Pty::peer_closed(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && (p.revents & POLLHUP)) return true;
    }
    return false;
}

// Closing the master is what hangs up the line for its readers. Both descriptors become -1 so that
// the destructor doesn't close the numbers again.
void Pty::hang_up()
{
    if (keep_slave_ >= 0) ::close(keep_slave_);
    keep_slave_ = -1;
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

SecondReader::SecondReader(const Pty& pty) : fd_(pty.duplicate_slave())
{
    if (fd_ < 0) return;
    thread_ = std::thread([this] {
        char buf[4096];
        while (!stop_.load()) {
            pollfd p{fd_, POLLIN, 0};
            // The short timeout lets the thread notice stop_ within about 5 ms on a quiet line.
            if (::poll(&p, 1, 5) <= 0) continue;
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                taken_.fetch_add(static_cast<std::size_t>(n));
            } else if (p.revents & (POLLHUP | POLLERR)) {
                hung_up_ = true;
                return;
            }
        }
    });
}

SecondReader::~SecondReader()
{
    // The thread must end before its descriptor is closed, or it could go on polling a number that
    // has been reused.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}
#endif

void RecordingSink::log(text::LogKind kind, std::string_view msg)
{
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({kind, std::string(msg)});
    }
    // Notified after the lock is released, so a woken waiter needn't block on the mutex at once.
    changed_.notify_all();
}

std::vector<Entry> RecordingSink::entries() const
{
    std::lock_guard lock(mutex_);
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

// Searches the entries already held too, so a message logged before the call counts. To wait for a
// repeat of the same text, use wait_for_count().
bool RecordingSink::wait_for(const std::string& msg, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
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

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        // One last check, in case the condition came true between the test above and the deadline.
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        if (QCoreApplication::instance()) {
            // Queued slots and timers of this thread run here; without it, a condition that
            // depends on them would never come true.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The returned pointer becomes null once the timer is deleted, after either an answer or a
// timeout.
QPointer<QTimer> answer_next_modal(std::function<void(QWidget*)> answer, std::chrono::milliseconds timeout)
{
    auto* timer = new QTimer(qApp);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer), deadline] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before answering, so that an event loop run by the answer can't fire it
            // again. Deletion is deferred because this lambda belongs to the timer's connection
            // and is still running.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        } else if (std::chrono::steady_clock::now() > deadline) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(5);
    return timer;
}

// No text cancels the prompt, while an empty string is entered and accepted. The two output
// strings must outlive the wait.
void answer_next_prompt(std::optional<std::string> text, std::string* title_seen, std::string* label_seen,
                        std::chrono::milliseconds timeout)
{
    answer_next_modal(
        [text, title_seen, label_seen](QWidget* w) {
            auto* dialog = qobject_cast<QInputDialog*>(w);
            if (!dialog) {
                // An unexpected dialog is dismissed so that its exec() returns instead of blocking
                // the test; the outputs stay untouched.
                if (auto* other = qobject_cast<QDialog*>(w)) other->reject();
                return;
            }
            if (title_seen) *title_seen = console::from_qt(dialog->windowTitle());
            if (label_seen) *label_seen = console::from_qt(dialog->labelText());
            if (text) {
                dialog->setTextValue(console::to_qt(*text));
                dialog->accept();
            } else {
                dialog->reject();
            }
        },
        timeout);
}

std::vector<std::string> log_lines_without_time(const QWidget* log_view)
{
    const auto* view = qobject_cast<const QPlainTextEdit*>(log_view);
    std::vector<std::string> out;
    if (!view) return out;
    const QStringList lines = view->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.isEmpty()) continue;
        // Cuts through the first "] ", so "[10:00:00] [TX] AT" becomes "[TX] AT". A line without
        // that mark is kept whole.
        const qsizetype close = line.indexOf(QLatin1String("] "));
        out.push_back(console::from_qt(close < 0 ? line : line.mid(close + 2)));
    }
    return out;
}

std::size_t view_line_count(const QTextDocument* doc)
{
    std::size_t n = 0;
    // A block holds one line or more, separated by U+2028.
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        // Two separators in a block make three lines; an empty block still counts as one.
        n += static_cast<std::size_t>(b.text().count(QChar::LineSeparator)) + 1;
    }
    return n;
}

std::vector<std::string> last_view_lines(const QTextDocument* doc, std::size_t n)
{
    std::vector<std::string> out;
    // Collects from the end and reverses afterwards: with n = 2, a last block of lines b, c, d
    // yields d, c and then c, d.
    for (QTextBlock b = doc->lastBlock(); b.isValid() && out.size() < n; b = b.previous()) {
        const QStringList lines = b.text().split(QChar::LineSeparator);
        for (auto it = lines.rbegin(); it != lines.rend() && out.size() < n; ++it)
            out.push_back(console::from_qt(*it));
    }
    std::reverse(out.begin(), out.end());
    return out;
}

bool contains_line(const std::vector<std::string>& lines, const std::string& line)
{
    return index_of(lines, line) >= 0;
}

std::size_t count_lines(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

long index_of(const std::vector<std::string>& lines, const std::string& line, std::size_t from)
{
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i] == line) return static_cast<long>(i);
    }
    return -1;
}

// The expected log when nothing answers: 20 tries of two lines each, two lines of restart notice,
// ten AT probes and the final error, 53 lines in all.
std::vector<std::string> silent_line_log(const std::string& cmd)
{
    std::vector<std::string> out;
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

#if !defined(_WIN32)
// This is the peak, which doesn't fall when memory is freed, so compare its growth across a step.
// Gives -1 if the entry isn't found.
long peak_rss_kb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

std::size_t open_descriptor_count()
{
    return open_descriptors().size();
}

// The listing includes the descriptor opened to read the directory itself. It's there in each
// call, so comparing two counts cancels it out.
std::vector<std::string> open_descriptors()
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(e.path(), ec);
        out.push_back(e.path().filename().string() + " -> " + (ec ? std::string("?") : target.string()));
    }
    // Directory order is unspecified; sorting as text makes two listings comparable, though "10"
    // comes before "2".
    std::sort(out.begin(), out.end());
    return out;
}

#endif

}  // namespace talvero::test
