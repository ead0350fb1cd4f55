#pragma once
// The application object: owns the window's controls, the connection and the log's queue,
// and carries out every operation the controls start.
//
// Threads: the UI thread runs every handler and never waits for another thread. Each
// connection has a reader thread; each action (manual command, bring-up, HTTP sequence)
// runs on a worker thread of its own, started and never joined. What those threads use
// lives in a Core they share, so it stays valid as long as any of them runs, even after the
// window and this object are gone.

#include "console/log_format.h"
#include "console/log_view.h"
#include "console/main_window.h"
#include "console/parameter_prompts.h"
#include "link/at_exchange.h"
#include "link/link_state.h"
#include "procedures/https_setup.h"
#include "app/settings.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QObject;
class QTimer;
class QWidget;

namespace talvero::app {

// What the reader and the workers share with the window.
struct Core {
    Core(console::LogEdit* view, Timings all, console::LogClock clock)
        : link(std::move(clock)), log(view, link.log), at(link, log, all), timings(all)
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
    // Builds the window's contents on root and fills the port list. The log stamps its lines
    // with clock's time.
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
    void stop();
    void on_close();

    // Appends one line; any thread.
    void log(text::LogKind kind, std::string_view msg);

    const console::Controls& controls() const { return c_; }
    const QString& status_var() const { return status_var_; }
    link::LinkState& link() { return core_->link; }
    const std::shared_ptr<Core>& core() const { return core_; }
    // The procedure running (its name), if any.
    std::optional<std::string> procedure() const;

private:
    struct Run;

    // The one way a connection stops (Disconnect, a lost device, the window closing, this
    // object's end): ends the procedure and the waits on the connection, sets the reader's
    // stop flag, waits pause_before_close, then closes the port if it is open. A read the
    // close cuts short ends as closed, without a Read error. Leaves the port in `serial`.
    void stop_connection(std::chrono::milliseconds pause_before_close);
    // The window is going: nothing more is sent or logged, and the connection stops.
    void shut_down(std::chrono::milliseconds pause_before_close);
    void set_status(const QString& text);
    // Opens the port chosen and starts its reader; logs `logged_as` ("Connected to …" or
    // "Reconnected to …"). The open's failure is returned, not shown.
    std::optional<serial::OpenResult> open_connection(const QString& port_name, std::uint32_t baud,
                                                      const char* logged_as);
    // A reader's read failed on port: the device is gone (or failed); the connection is closed
    // as Disconnect closes it, and the device is watched for, to connect to it again.
    void read_failed(const std::shared_ptr<serial::SerialPort>& port);
    void watch_for_device();
    // The controls' states from the connection, the procedure and the watch for a device.
    void update_controls();
    // Starts a procedure on a worker thread, unless one runs.
    void start_procedure(const char* name, std::function<void(link::AtExchange& at)> body);
    void procedure_ended(const std::shared_ptr<Run>& run);
    void show_procedure();
    // Asks the operator for a quoted command parameter; nullopt when cancelled or empty.
    // problem says why a text may not be used (by default, why it may not be quoted).
    std::optional<std::string>
    ask_parameter(const char* title, const char* label, const char* what,
                  std::function<std::optional<std::string>(std::string_view)> problem = nullptr);
    // Asks for the CA certificate an https:// server is checked against and reads it; nullopt
    // when cancelled or the file cannot be used (either said in the log).
    std::optional<procedures::CaCertificate> ask_ca_certificate();

    QWidget* root_;
    console::ParameterPrompts prompts_;  // the APN and the URL, remembered while the window is open
    console::Controls c_;
    std::shared_ptr<Core> core_;
    QString status_var_;
    std::unique_ptr<QObject> context_;  // the timers die with this object
    bool closing_ = false;
    std::shared_ptr<Run> run_;  // the procedure running, if any
    QTimer* wait_timer_ = nullptr;
    // The connection last opened (the name and rate shown in its status), and, after its
    // device went, what is watched for to connect again.
    QString port_name_;
    std::uint32_t baud_ = 0;
    std::shared_ptr<serial::SerialPort> port_;
    QTimer* reconnect_timer_ = nullptr;
    std::optional<std::string> lost_identity_;  // the device that went, while watching
    bool lost_was_gone_ = false;                // the name has led to no device since
};

}  // namespace talvero::app
