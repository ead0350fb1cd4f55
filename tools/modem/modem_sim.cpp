/*
 * Runs the simulated module on a thread of its own and gives other threads a way in. start()
 * builds the loop, the pty and the module, then hands them to the thread in Impl::run(), whose
 * turns run tasks and timers, write what is queued, wait, and read. Callers act on the module by
 * posting tasks, while the scenario and the record are reached directly from the calling thread.
 * stop() ends the loop and joins the thread before it closes the pty.
 */
#include "tools/modem/modem_sim.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tools/modem/event_loop.h"
#include "tools/modem/module.h"
#include "tools/modem/write_queue.h"

namespace talvero::sim {

// The pieces together: the pty and its link, the module's thread and the bytes it queues,
// the module, the record.
struct ModemSim::Impl {
    explicit Impl(Scenario s) : scenario(std::move(s)) {}

    detail::SharedScenario scenario;
    detail::Recorder record;

    // Set by start(), then owned by the module's thread.
    std::optional<detail::Pty> pty;
    detail::DeviceLink link;
    std::string link_err;
    std::optional<detail::EventLoop> loop;
    detail::WriteQueue out;
    std::optional<detail::Module> module;
    std::thread thread;

    // Before start() there is no loop, and the answer is false, as it is once the loop has ended.
    bool post(std::function<void()> task) { return loop && loop->post(std::move(task)); }

    void hang_up_now()
    {
        // A failed read or write, the scenario and a caller can each lead here; only the first
        // closes the pty and is recorded.
        if (!pty->is_open()) return;
        pty->close();
        link.withdraw();
        out.clear();
        loop->clear_timers();
        module->line_down();
        record.hung_up();
    }

    void write_out()
    {
        // Checked on each round: a callback queued with the bytes can reach hang_up_now() through
        // the module.
        while (pty->is_open()) {
            switch (out.write_next(pty->master(), [this](std::size_t n) { record.written(n); })) {
            case detail::WriteQueue::Step::wrote: continue;
            case detail::WriteQueue::Step::wait: return;
            case detail::WriteQueue::Step::failed: hang_up_now(); return;
            }
        }
    }

    void read_in()
    {
        char buf[4096];
        // Reads until the pty is empty and only then calls advance(), so a burst of input is taken
        // in before its first command is answered.
        for (;;) {
            const ssize_t n = ::read(pty->master(), buf, sizeof buf);
            if (n > 0) {
                const auto t = Clock::now();
                for (ssize_t i = 0; i < n; ++i) module->receive(buf[i], t);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            hang_up_now();  // EIO: the pty is gone
            return;
        }
        module->advance();
    }

    void run()
    {
        while (loop->run_posted()) {
            loop->fire_timers();
            write_out();
            // A task, a timer or a write may have hung up, and a closed master must not be polled.
            if (!pty->is_open()) break;
            // POLLOUT is asked for only while the queue waits for room; a writable pty would
            // otherwise end every poll at once.
            const int events = loop->wait(pty->master(), out.waiting_for_room(), out.next_due());
            if (events < 0) break;
            if (events & POLLOUT) out.room();
            // A hang-up or error also goes through read_in(), which takes what can still be read
            // before the failing read closes the pty.
            if (events & (POLLIN | POLLHUP | POLLERR)) read_in();
        }
        // Callers may be waiting on what was posted; the pty is closed or about to be.
        loop->finish();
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

    m.loop.emplace();
    m.pty.emplace(owner);
    if (!link_path.empty()) m.link_err = m.link.publish(link_path, m.pty->device());

    m.module.emplace(*m.loop, m.out, m.record, m.scenario, [&m] { m.hang_up_now(); });
    // Sets its timers while no other thread exists, as timers_ has no lock.
    m.module->power_up();
    // Before the thread is made, so that a post succeeds as soon as start() returns.
    m.loop->start();
    m.thread = std::thread([&m] { m.run(); });
}

void ModemSim::stop()
{
    Impl& m = *impl_;
    if (!m.thread.joinable()) return;
    m.loop->stop();
    // The pty and the link belong to the module's thread until it has ended, so they are touched
    // only after the join.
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
    // Capturing done by reference holds because this call waits for the task. The wait ends even
    // if the loop is stopping, since finish() runs what is left; when post() refuses, there is no
    // wait.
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
    impl_->post([this, b = std::move(bytes)]() mutable { impl_->out.push(std::move(b)); });
}

FloodSummary ModemSim::flood(std::size_t size, std::uint64_t seed)
{
    std::string bytes = flood_payload(size, seed);
    // Taken before the bytes are moved away.
    const FloodSummary summary{bytes.size(), checksum(bytes)};
    send_raw(std::move(bytes));
    return summary;
}

Scenario ModemSim::scenario() const
{
    return impl_->scenario.copy();
}

void ModemSim::update(const std::function<void(Scenario&)>& change)
{
    impl_->scenario.change(change);
    // Posted, because the timers may be touched only on the module's thread.
    impl_->post([this] { impl_->module->rearm(); });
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
