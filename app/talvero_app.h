#pragma once
// The application object: owns the window's controls, the connection and the queues,
// and carries out every operation the controls start.
//
// Threads: the UI thread runs every handler and never waits for another thread. Each
// connection has a reader thread; each action (manual command, bring-up, APN setting,
// HTTP sequence) runs on a worker thread of its own, started and never joined. What
// those threads use lives in a Core they share, so it stays valid as long as any of them
// runs, even after the window and this object are gone.

#include "console/log_format.h"
#include "console/log_view.h"
#include "console/main_window.h"
#include "console/parameter_prompts.h"
#include "link/at_exchange.h"
#include "link/link_state.h"
#include "app/settings.h"

#include <QString>

#include <chrono>
#include <memory>
#include <string_view>

class QObject;
class QWidget;

namespace talvero::app {

// What the reader and the workers share with the window.
struct Core {
    Core(console::LogEdit* view, Timings all, console::LogClock clock)
        : log(view, std::move(clock)), at(link, log, all), timings(all)
    {
    }
    link::LinkState link;
    console::LogView log;
    link::AtExchange at;
    procedures::ProcedureTimings timings;  // the procedures' pauses
};

// One object owns the controls and carries out every operation, with no class per control
// or per procedure: each operation stays next to the state it changes, and every control
// is touched on the UI thread only.
class TalveroApp final {
public:
    // Builds the window's contents on root, fills the port list and arms the log drain.
    // The log stamps its lines with clock's time.
    explicit TalveroApp(QWidget* root, Timings timings = {}, console::LogClock clock = console::local_now);
    ~TalveroApp();

    TalveroApp(const TalveroApp&) = delete;
    TalveroApp& operator=(const TalveroApp&) = delete;

    // Handlers of the controls, all on the UI thread.
    void refresh_ports();
    void connect();
    void disconnect();
    void send_manual_at();
    void connect_gsm();
    void send_http_sequence();
    void on_close();

    // Runs on the UI thread once the bring-up has seen a signal.
    void prompt_and_set_apn();

    // Appends one line; any thread.
    void log(text::LogKind kind, std::string_view msg);

    // Logs what the reader queued; re-arms itself 100 ms after each run (at once while a
    // backlog remains).
    void flush_rx_queue();

    const console::Controls& controls() const { return c_; }
    const QString& status_var() const { return status_var_; }
    link::LinkState& link() { return core_->link; }
    const std::shared_ptr<Core>& core() const { return core_; }

private:
    // The one way a connection stops (Disconnect, the window closing, this object's end):
    // sets the reader's stop flag, waits pause_before_close, then closes the port if it is
    // open. A read the close cuts short ends as closed, without a Read error. Leaves the
    // port in `serial`.
    void stop_connection(std::chrono::milliseconds pause_before_close);
    // The window is going: nothing more is sent or logged, and the connection stops.
    void shut_down(std::chrono::milliseconds pause_before_close);
    void set_status(const QString& text);
    void schedule_flush(std::chrono::milliseconds delay);

    QWidget* root_;
    console::ParameterPrompts prompts_;  // the APN and the URL, remembered while the window is open
    console::Controls c_;
    std::shared_ptr<Core> core_;
    QString status_var_;
    std::unique_ptr<QObject> timer_context_;  // the drain timer dies with this object
    bool closing_ = false;
};

}  // namespace talvero::app
