#include "app/talvero_app.h"

#include "console/log_save.h"
#include "console/open_advice.h"
#include "console/port_tooltip.h"
#include "console/qt_text.h"
#include "link/reader.h"
#include "ports/port_list.h"
#include "procedures/bring_up.h"
#include "procedures/http_request.h"
#include "procedures/https_setup.h"
#include "procedures/text_checks.h"
#include "procedures/typed.h"
#include "serial/serial_port.h"
#include "text/utf8.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <thread>

namespace talvero::app {

using console::from_qt;
using console::to_qt;
using text::LogKind;

namespace {

// Workers are never joined: each holds the Core for as long as it runs.
template <typename Fn>
void start_thread(Fn&& fn)
{
    std::thread(std::forward<Fn>(fn)).detach();
}

// The names, each with what the platform knows about its port as a tooltip, so that the
// operator can tell a module's AT port from its other ports.
void fill_port_list(QComboBox* list, const std::vector<ports::PortInfo>& ports)
{
    for (const ports::PortInfo& port : ports) {
        list->addItem(to_qt(port.name));
        list->setItemData(list->count() - 1, to_qt(console::port_tooltip(port)), Qt::ToolTipRole);
    }
}

// How often the status bar's wait is brought up to date, and how often a device that went is
// looked for.
constexpr std::chrono::milliseconds kWaitShownEvery{250};
constexpr std::chrono::milliseconds kLookForDeviceEvery{500};
// A wait shorter than this is not shown: most answers take milliseconds.
constexpr std::chrono::milliseconds kWaitShownAfter{1000};

// Where the CA certificate dialog opens: where the system keeps its certificates (Debian's
// /etc/ssl/certs), or the nearest folder above it that exists; the home folder on Windows.
QString certificates_folder()
{
#if defined(Q_OS_WIN)
    return QDir::homePath();
#else
    QString folder = QStringLiteral("/etc/ssl/certs");
    while (!QFileInfo(folder).isDir() && folder != QStringLiteral("/")) folder = QFileInfo(folder).path();
    return folder;
#endif
}

}  // namespace

// A procedure on its worker: its name, and the stop the operator's Stop asks for.
struct TalveroApp::Run {
    std::string name;
    std::shared_ptr<link::RunControl> control;
};

TalveroApp::TalveroApp(QWidget* root, Timings timings, console::LogClock clock)
    : root_(root), prompts_(root), context_(std::make_unique<QObject>())
{
    c_ = console::build_window(root_);
    core_ = std::make_shared<Core>(c_.log_text, timings, std::move(clock));
    status_var_ = QStringLiteral("Disconnected");
    c_.status_bar->setText(status_var_);

    fill_port_list(c_.port_cb, ports::list_serial_ports());
    if (c_.port_cb->count() > 0) c_.port_cb->setCurrentIndex(0);

    QObject::connect(c_.refresh_btn, &QPushButton::clicked, [this] { refresh_ports(); });
    QObject::connect(c_.connect_btn, &QPushButton::clicked, [this] { connect(); });
    QObject::connect(c_.disconnect_btn, &QPushButton::clicked, [this] { disconnect(); });
    QObject::connect(c_.connect_gsm_btn, &QPushButton::clicked, [this] { connect_gsm(); });
    QObject::connect(c_.http_btn, &QPushButton::clicked, [this] { send_http_sequence(); });
    QObject::connect(c_.stop_btn, &QPushButton::clicked, [this] { stop(); });
    QObject::connect(c_.manual_send_btn, &QPushButton::clicked, [this] { send_manual_at(); });
    new console::CloseHook(root_, [this] { on_close(); });

    // A reader whose line failed tells the UI thread, which closes the connection.
    core_->link.on_read_failed = [weak = std::weak_ptr<Core>(core_),
                                  this](const std::shared_ptr<serial::SerialPort>& port) {
        if (auto core = weak.lock()) core->log.post([this, port] { read_failed(port); });
    };

    wait_timer_ = new QTimer(context_.get());
    wait_timer_->setInterval(kWaitShownEvery);
    QObject::connect(wait_timer_, &QTimer::timeout, [this] { show_procedure(); });
    wait_timer_->start();
    reconnect_timer_ = new QTimer(context_.get());
    reconnect_timer_->setInterval(kLookForDeviceEvery);
    QObject::connect(reconnect_timer_, &QTimer::timeout, [this] { watch_for_device(); });
}

TalveroApp::~TalveroApp()
{
    // Threads may outlive this object; cut them off from the window first.
    shut_down(std::chrono::milliseconds(0));
}

void TalveroApp::stop_connection(std::chrono::milliseconds pause_before_close)
{
    if (run_) core_->link.request_stop(*run_->control);
    core_->link.read_thread_stop = true;
    if (pause_before_close.count() > 0) std::this_thread::sleep_for(pause_before_close);
    if (auto port = core_->link.serial.get(); port && port->is_open()) port->close();
    // What was sent on it can no longer be answered.
    core_->link.listeners.end_connection();
}

void TalveroApp::shut_down(std::chrono::milliseconds pause_before_close)
{
    core_->link.shutting_down = true;
    core_->link.wake_waits();
    stop_connection(pause_before_close);
    core_->log.close();
}

void TalveroApp::set_status(const QString& text)
{
    status_var_ = text;
    c_.status_bar->setText(text);
}

void TalveroApp::log(LogKind kind, std::string_view msg)
{
    core_->log.log(kind, msg);
}

std::optional<std::string> TalveroApp::procedure() const
{
    if (!run_) return std::nullopt;
    return run_->name;
}

void TalveroApp::refresh_ports()
{
    const auto ports = ports::list_serial_ports();
    if (!ports.empty()) {
        c_.port_cb->clear();
        fill_port_list(c_.port_cb, ports);
        c_.port_cb->setCurrentIndex(0);
    }
    // An empty list leaves the shown name alone, so a vanished device can still be tried.
    log(LogKind::Info, "Ports refreshed");
}

std::optional<serial::OpenResult> TalveroApp::open_connection(const QString& port_name, std::uint32_t baud,
                                                              const char* logged_as)
{
    auto opened = serial::open_serial_port(from_qt(port_name), baud);
    if (!opened.port) return opened;
    core_->link.line_rate = baud;
    core_->link.serial.set(opened.port);
    core_->link.read_thread_stop = false;
    port_name_ = port_name;
    baud_ = baud;
    port_ = opened.port;
    // The reader gets its port here, not from `serial` later: a quick Disconnect and
    // Connect must not leave two readers on the new port.
    start_thread([core = core_, port = opened.port] { link::reader_loop(core->link, port); });

    update_controls();
    const QString text = QStringLiteral("Connected to %1 @ %2").arg(port_name).arg(baud);
    set_status(text);
    log(LogKind::Info,
        from_qt(QString::fromUtf8(logged_as) + QStringLiteral(" %1 @ %2").arg(port_name).arg(baud)));
    return std::nullopt;
}

void TalveroApp::connect()
{
    const QString port_name = c_.port_cb->currentText();
    if (port_name.isEmpty()) {
        QMessageBox::warning(root_, QStringLiteral("Port required"), QStringLiteral("Select a port."));
        return;
    }
    const auto baud = static_cast<std::uint32_t>(c_.baud_cb->currentText().toUInt());
    // The operator chose: a device that went before is no longer waited for.
    reconnect_timer_->stop();
    if (const auto failed = open_connection(port_name, baud, "Connected to")) {
        // The facility's description, then what the operator can do about it.
        QMessageBox::critical(root_, QStringLiteral("Error"),
                              to_qt(failed->error + console::open_failure_advice(failed->failure)));
        return;
    }
    // Connected all the same, but the other program's commands mix with the operator's.
    const std::string shared =
        console::shared_port_warning(from_qt(port_name), serial::sharing_with(from_qt(port_name)));
    if (!shared.empty()) log(LogKind::Warn, shared);
}

void TalveroApp::disconnect()
{
    // Never connected again by itself once the operator has said so.
    reconnect_timer_->stop();
    // Logged first: the reader's last line comes as soon as the port is closed.
    log(LogKind::Info, "Disconnected");
    stop_connection(std::chrono::milliseconds(0));
    core_->link.serial.reset();
    port_.reset();
    update_controls();
    set_status(QStringLiteral("Disconnected"));
}

void TalveroApp::read_failed(const std::shared_ptr<serial::SerialPort>& port)
{
    // A reader of an earlier connection, already closed by the operator.
    if (!port_ || port != port_ || closing_) return;
    log(LogKind::Info, "Disconnected");
    stop_connection(std::chrono::milliseconds(0));
    core_->link.serial.reset();
    port_.reset();
    lost_identity_ = serial::device_identity(from_qt(port_name_));
    lost_was_gone_ = !lost_identity_;
    set_status(lost_was_gone_ ? QStringLiteral("Disconnected: %1 is gone").arg(port_name_)
                              : QStringLiteral("Disconnected: %1 failed to read").arg(port_name_));
    if (serial::may_come_back(from_qt(port_name_))) reconnect_timer_->start();
    update_controls();
}

void TalveroApp::update_controls()
{
    console::set_connected_state(c_, port_ != nullptr, run_ != nullptr);
    // While a device that went is waited for, Disconnect says: not again by itself.
    if (!port_ && reconnect_timer_->isActive()) c_.disconnect_btn->setEnabled(true);
}

void TalveroApp::watch_for_device()
{
    const auto now = serial::device_identity(from_qt(port_name_));
    if (!now) {
        lost_was_gone_ = true;
        return;
    }
    // The same device that failed, never gone meanwhile: opening it again would fail again.
    if (!lost_was_gone_ && now == lost_identity_) return;
    // Not ready yet (udev may not have given it its group): tried again at the next look.
    reconnect_timer_->stop();
    if (open_connection(port_name_, baud_, "Reconnected to")) reconnect_timer_->start();
}

void TalveroApp::on_close()
{
    if (closing_) return;
    closing_ = true;
    // The controls go with the window: nothing may touch them from now on.
    reconnect_timer_->stop();
    wait_timer_->stop();
    // Stop flag, a pause, then the close: the close handler's order, kept although the close
    // would wake a read at once. The port stays in `serial`, closed.
    shut_down(CLOSE_PAUSE);
    root_->deleteLater();
}

void TalveroApp::send_manual_at()
{
    const std::string text(text::trim_unicode_space(from_qt(c_.manual_entry->text())));
    if (text.empty()) return;
    // Not a procedure: Stop leaves it alone; it takes its turn on the line like any command,
    // in the order it was typed (its place is taken now, whenever its thread runs).
    auto place = std::make_shared<link::Turns::Place>(core_->link.turns.reserve());
    start_thread([core = core_, text, place] {
        const auto turn = core->at.take_turn(std::move(*place));
        if (!turn) return;
        procedures::typed_command(core->at, core->log, core->timings, text);
    });
}

void TalveroApp::start_procedure(const char* name, std::function<void(link::AtExchange& at)> body)
{
    if (run_) return;  // the buttons are disabled meanwhile; a queued click finds this
    auto run = std::make_shared<Run>();
    run->name = name;
    run->control = core_->link.begin_run();
    run_ = run;
    update_controls();
    show_procedure();
    start_thread([core = core_, run, body = std::move(body), this] {
        link::AtExchange at = core->at.for_run(run->control);
        body(at);
        // Dropped if the window is gone by then.
        core->log.post([this, run] { procedure_ended(run); });
    });
}

void TalveroApp::procedure_ended(const std::shared_ptr<Run>& run)
{
    if (run != run_) return;
    run_.reset();
    update_controls();
    show_procedure();
}

void TalveroApp::stop()
{
    if (run_) core_->link.request_stop(*run_->control);
}

void TalveroApp::show_procedure()
{
    QString text;
    if (run_) text = QString::fromStdString(run_->name);
    if (const auto wait = core_->link.shown_wait()) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - wait->since);
        if (waited >= kWaitShownAfter) {
            if (!text.isEmpty()) text += QStringLiteral(": ");
            text += QStringLiteral("Waiting for %1: %2 s of %3 s")
                        .arg(to_qt(wait->what))
                        .arg(waited.count())
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(wait->limit).count());
        }
    }
    if (c_.procedure_label->text() != text) c_.procedure_label->setText(text);
}

std::optional<std::string>
TalveroApp::ask_parameter(const char* title, const char* label, const char* what,
                          std::function<std::optional<std::string>(std::string_view)> problem)
{
    if (!problem) {
        problem = [what](std::string_view text) { return procedures::quoted_parameter_problem(text, what); };
    }
    // Asked again with the reason while the text may not go into a quoted command parameter.
    const auto text =
        prompts_.ask(QString::fromUtf8(title), QString::fromUtf8(label), [&problem](const QString& typed) {
            const auto why = problem(from_qt(typed));
            return why ? std::optional<QString>(to_qt(*why)) : std::nullopt;
        });
    if (!text) return std::nullopt;
    return from_qt(*text);
}

std::optional<procedures::CaCertificate> TalveroApp::ask_ca_certificate()
{
    console::keep_file_dialog_state_in_memory();
    const bool had_state = console::had_file_dialog_state();
    QString path;
    {
        // Qt's own dialog, which assistive technology reads as it reads the window.
        QFileDialog dialog(root_, QStringLiteral("CA certificate"), certificates_folder(),
                           QStringLiteral("Certificates (*.pem *.crt *.cer *.der);;All files (*)"));
        dialog.setObjectName(QStringLiteral("ca_certificate_dialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    console::forget_file_dialog_state(had_state);
    if (path.isEmpty()) {
        log(LogKind::Info,
            "CA certificate not chosen: HTTPS needs the certificate of the authority that signed "
            "the server's. Nothing was sent.");
        return std::nullopt;
    }
    const std::string shown = from_qt(QDir::toNativeSeparators(path));
    const auto refuse = [this, &shown](const std::string& why) {
        log(LogKind::Error, "The CA certificate " + shown + " " + why + ": nothing was sent.");
        return std::nullopt;
    };
    // The size first: a file the module cannot hold is not read at all.
    const QFileInfo info(path);
    if (info.size() > static_cast<qint64>(procedures::kMostCaFileBytes)) {
        return refuse("has " + std::to_string(info.size()) +
                      " bytes, more than the module's file system holds (" +
                      std::to_string(procedures::kMostCaFileBytes) + ")");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse("cannot be read (" + from_qt(file.errorString()) + ")");
    const QByteArray bytes = file.read(static_cast<qint64>(procedures::kMostCaFileBytes) + 1);
    if (file.error() != QFileDevice::NoError)
        return refuse("cannot be read (" + from_qt(file.errorString()) + ")");
    if (bytes.isEmpty()) return refuse("is empty");
    if (bytes.size() > static_cast<qsizetype>(procedures::kMostCaFileBytes)) {
        return refuse("is larger than the module's file system holds (" +
                      std::to_string(procedures::kMostCaFileBytes) + " bytes)");
    }
    return procedures::CaCertificate{bytes.toStdString()};
}

void TalveroApp::connect_gsm()
{
    start_procedure("Connect GSM", [core = core_, this](link::AtExchange& at) {
        // The APN is asked on the UI thread while this worker waits for the answer; the wait
        // ends too when the procedure is stopped or the window closes.
        auto ask_apn = [&core, &at, this]() -> std::optional<std::string> {
            struct Answer {
                std::atomic<bool> given{false};
                std::optional<std::string> apn;
            };
            auto answer = std::make_shared<Answer>();
            core->log.post([this, answer, core] {
                answer->apn = ask_parameter("APN", "Enter APN:", "APN");
                answer->given = true;
                core->link.wake_waits();
            });
            at.wait_for([&] { return answer->given.load(); });
            if (!answer->given.load()) return std::nullopt;
            return answer->apn;
        };
        procedures::bring_up(at, core->log, core->timings, ask_apn);
    });
}

void TalveroApp::send_http_sequence()
{
    if (run_) return;
    const auto url =
        ask_parameter("HTTP URL", "Enter full URL (http://...):", "URL", procedures::url_problem);
    if (!url) return;
    const auto apn = ask_parameter("APN", "Enter APN:", "APN");
    if (!apn) return;
    std::optional<procedures::CaCertificate> ca;
    if (procedures::is_https(*url)) {
        ca = ask_ca_certificate();
        if (!ca) return;
    }
    start_procedure("Send HTTP ATs",
                    [core = core_, url = *url, apn = *apn, ca = std::move(ca)](link::AtExchange& at) {
                        procedures::http_request(at, core->log, core->timings, url, apn, ca);
                    });
}

}  // namespace talvero::app
