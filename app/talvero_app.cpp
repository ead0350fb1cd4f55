#include "app/talvero_app.h"

#include "console/open_advice.h"
#include "console/port_tooltip.h"
#include "console/qt_text.h"
#include "link/reader.h"
#include "ports/port_list.h"
#include "procedures/bring_up.h"
#include "procedures/http_request.h"
#include "procedures/text_checks.h"
#include "serial/serial_port.h"
#include "text/utf8.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <deque>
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

// Asks for one line of text, again with the reason while the text may not go into a quoted
// command parameter; nullopt when cancelled or left empty.
std::optional<std::string> ask_parameter(console::ParameterPrompts& prompts, const char* title,
                                         const char* label, const char* what)
{
    const auto text =
        prompts.ask(QString::fromUtf8(title), QString::fromUtf8(label), [what](const QString& typed) {
            const auto problem = procedures::quoted_parameter_problem(from_qt(typed), what);
            return problem ? std::optional<QString>(to_qt(*problem)) : std::nullopt;
        });
    if (!text) return std::nullopt;
    return from_qt(*text);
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

}  // namespace

TalveroApp::TalveroApp(QWidget* root, Timings timings, console::LogClock clock)
    : root_(root), prompts_(root), timer_context_(std::make_unique<QObject>())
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
    QObject::connect(c_.manual_send_btn, &QPushButton::clicked, [this] { send_manual_at(); });
    new console::CloseHook(root_, [this] { on_close(); });

    schedule_flush(std::chrono::milliseconds(100));
}

TalveroApp::~TalveroApp()
{
    // Threads may outlive this object; cut them off from the window first.
    shut_down(std::chrono::milliseconds(0));
}

void TalveroApp::stop_connection(std::chrono::milliseconds pause_before_close)
{
    core_->link.read_thread_stop = true;
    if (pause_before_close.count() > 0) std::this_thread::sleep_for(pause_before_close);
    if (auto port = core_->link.serial.get(); port && port->is_open()) port->close();
}

void TalveroApp::shut_down(std::chrono::milliseconds pause_before_close)
{
    core_->link.shutting_down = true;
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

void TalveroApp::schedule_flush(std::chrono::milliseconds delay)
{
    QTimer::singleShot(delay, timer_context_.get(), [this] { flush_rx_queue(); });
}

void TalveroApp::flush_rx_queue()
{
    // At most this many lines per run, appended in one edit: a busy line does not repaint
    // per line, and a flood cannot freeze the window (inserting into the view costs about
    // 7 us a line). What is left is logged by the next run, which then comes as soon as the
    // window has handled its other events instead of 100 ms later.
    constexpr std::size_t kMaxLines = 2000;
    // A deque: the lines point into the records' texts, which must not move as it grows.
    std::deque<text::LogRecord> records;
    std::vector<std::pair<LogKind, std::string_view>> lines;
    while (lines.size() < kMaxLines) {
        auto record = core_->link.rx_queue.try_take();
        if (!record) break;
        records.push_back(std::move(*record));
        for (std::string_view line : console::split_lines(records.back().text)) {
            lines.emplace_back(records.back().kind, line);
        }
    }
    core_->log.append_lines(lines);
    const bool backlog = !core_->link.rx_queue.empty();
    schedule_flush(backlog ? std::chrono::milliseconds(0) : std::chrono::milliseconds(100));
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

void TalveroApp::connect()
{
    const QString port_name = c_.port_cb->currentText();
    if (port_name.isEmpty()) {
        QMessageBox::warning(root_, QStringLiteral("Port required"), QStringLiteral("Select a port."));
        return;
    }
    const QString baud_text = c_.baud_cb->currentText();
    const auto baud = static_cast<std::uint32_t>(baud_text.toUInt());
    const auto opened = serial::open_serial_port(from_qt(port_name), baud);
    if (!opened.port) {
        // The facility's description, then what the operator can do about it.
        QMessageBox::critical(root_, QStringLiteral("Error"),
                              to_qt(opened.error + console::open_failure_advice(opened.failure)));
        return;
    }
    core_->link.line_rate = baud;
    core_->link.serial.set(opened.port);
    core_->link.read_thread_stop = false;
    // The reader gets its port here, not from `serial` later: a quick Disconnect and
    // Connect must not leave two readers on the new port.
    start_thread([core = core_, port = opened.port] { link::reader_loop(core->link, port); });

    console::set_connected_state(c_, true);
    const QString text = QStringLiteral("Connected to %1 @ %2").arg(port_name).arg(baud);
    set_status(text);
    log(LogKind::Info, from_qt(text));
    // Connected all the same, but the other program's commands mix with the operator's.
    const std::string shared =
        console::shared_port_warning(from_qt(port_name), serial::sharing_with(from_qt(port_name)));
    if (!shared.empty()) log(LogKind::Warn, shared);
}

void TalveroApp::disconnect()
{
    stop_connection(std::chrono::milliseconds(0));
    core_->link.serial.reset();
    console::set_connected_state(c_, false);
    set_status(QStringLiteral("Disconnected"));
    log(LogKind::Info, "Disconnected");
}

void TalveroApp::on_close()
{
    if (closing_) return;
    closing_ = true;
    // Stop flag, a pause, then the close: the close handler's order, kept although the close
    // would wake a read at once. The port stays in `serial`, closed.
    shut_down(CLOSE_PAUSE);
    root_->deleteLater();
}

void TalveroApp::send_manual_at()
{
    const std::string text(text::trim_unicode_space(from_qt(c_.manual_entry->text())));
    if (text.empty()) return;
    start_thread([core = core_, text] { core->at.send_at_wait_retry(text); });
}

void TalveroApp::connect_gsm()
{
    start_thread([core = core_, this] {
        // The prompt is handed to the UI thread, which runs it once it is free; if the
        // window is gone by then, it is dropped with everything else.
        procedures::bring_up(core->at, core->log, core->timings,
                             [core, this] { core->log.post([this] { prompt_and_set_apn(); }); });
    });
}

void TalveroApp::prompt_and_set_apn()
{
    const auto apn = ask_parameter(prompts_, "APN", "Enter APN:", "APN");
    if (!apn) {
        log(LogKind::Info, "APN entry cancelled.");
        return;
    }
    start_thread(
        [core = core_, cmd = procedures::define_context_command(*apn)] { core->at.send_at_wait_retry(cmd); });
    log(LogKind::Info, "APN set to " + *apn);
}

void TalveroApp::send_http_sequence()
{
    const auto url = ask_parameter(prompts_, "HTTP URL", "Enter full URL (http://...):", "URL");
    if (!url) return;
    const auto apn = ask_parameter(prompts_, "APN", "Enter APN:", "APN");
    if (!apn) return;
    start_thread([core = core_, url = *url, apn = *apn] {
        procedures::http_request(core->at, core->log, core->timings, url, apn);
    });
}

}  // namespace talvero::app
