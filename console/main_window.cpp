#include "console/main_window.h"

#include "console/answer_tooltip.h"
#include "console/log_save.h"
#include "console/qt_text.h"
#include "text/utf8.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace talvero::console {

namespace {

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// What the window does by itself, without the application: the entry's Enter and history,
// finding and saving.
void wire_window(QWidget* root, const Controls& c)
{
    QPushButton* send = c.manual_send_btn;
    CommandEntry* entry = c.manual_entry;
    // Enter is the Send button pressed, and does nothing while it is disabled.
    QObject::connect(entry, &QLineEdit::returnPressed, send, [send] {
        if (send->isEnabled()) send->click();
    });
    // A command joins the history when it is sent; a blank one, which is not sent, does not.
    QObject::connect(send, &QPushButton::clicked, entry, [entry] {
        if (!text::trim_unicode_space(from_qt(entry->text())).empty()) entry->record(entry->text());
    });

    LogFindBar* bar = c.find_bar;
    LogEdit* log = c.log_text;
    const auto save = [root, log] { save_log(root, *log->document()); };
    const auto on = [root](QKeySequence keys, std::function<void()> fn) {
        auto* shortcut = new QShortcut(keys, root);
        QObject::connect(shortcut, &QShortcut::activated, root, std::move(fn));
    };
    on(QKeySequence(Qt::CTRL | Qt::Key_F), [bar] { bar->open(); });
    on(QKeySequence(Qt::Key_F3), [bar] { bar->find_next(); });
    on(QKeySequence(Qt::SHIFT | Qt::Key_F3), [bar] { bar->find_previous(); });
    on(QKeySequence(Qt::CTRL | Qt::Key_S), save);
    QObject::connect(log, &LogEdit::find_asked, bar, [bar] { bar->open(); });
    QObject::connect(log, &LogEdit::save_asked, root, save);
}

}  // namespace

Controls build_window(QWidget* root)
{
    Controls c;
    root->setWindowTitle(QString::fromUtf8(kWindowTitle));
    root->resize(900, 600);

    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* main_frame = new QWidget(root);
    main_frame->setObjectName(QStringLiteral("main_frame"));
    auto* columns = new QHBoxLayout(main_frame);
    columns->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(main_frame, 1);

    // Sidebar: as wide as its widest control, whatever the window's width.
    auto* sidebar = new QWidget(main_frame);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    auto add = [&](QWidget* w, int gap) {
        if (gap) side->addSpacing(gap);
        side->addWidget(w);
    };
    auto add_label = [&](const char* text, int gap) {
        if (gap) side->addSpacing(gap);
        side->addWidget(new QLabel(QString::fromUtf8(text), sidebar), 0, Qt::AlignLeft);
    };
    auto add_separator = [&] {
        side->addSpacing(8);
        side->addWidget(separator(sidebar));
        side->addSpacing(8);
    };
    auto button = [&](const char* text) { return new QPushButton(QString::fromUtf8(text), sidebar); };

    add_label("Serial Port:", 0);
    c.port_cb = new QComboBox(sidebar);  // QComboBox is not editable: read-only
    add(c.port_cb, 0);
    add_label("Baudrate:", 8);
    c.baud_cb = new QComboBox(sidebar);
    for (const char* rate : {"9600", "19200", "38400", "57600", "115200", "921600"}) {
        c.baud_cb->addItem(QString::fromLatin1(rate));
    }
    c.baud_cb->setCurrentIndex(0);
    add(c.baud_cb, 0);
    c.refresh_btn = button("Refresh Ports");
    add(c.refresh_btn, 8);
    c.connect_btn = button("Connect");
    add(c.connect_btn, 10);
    c.disconnect_btn = button("Disconnect");
    add(c.disconnect_btn, 5);
    add_separator();
    c.connect_gsm_btn = button("Connect GSM");
    add(c.connect_gsm_btn, 5);
    add_separator();
    c.http_btn = button("Send HTTP ATs");
    add(c.http_btn, 5);
    c.stop_btn = button("Stop");
    c.stop_btn->setEnabled(false);
    add(c.stop_btn, 5);
    add_separator();
    add_label("Manual AT:", 6);
    c.manual_entry = new CommandEntry(sidebar);
    add(c.manual_entry, 0);
    c.manual_send_btn = button("Send");
    add(c.manual_send_btn, 6);
    side->addStretch(1);
    columns->addWidget(sidebar);

    // Body: the log fills the rest and grows with the window.
    auto* body = new QWidget(main_frame);
    body->setObjectName(QStringLiteral("body"));
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_layout->addWidget(new QLabel(QStringLiteral("TX / RX Log:"), body), 0, Qt::AlignLeft);
    c.log_text = new LogEdit(body);
    c.log_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    c.log_text->setWordWrapMode(QTextOption::WordWrap);
    c.log_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.log_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Undo history would keep a second copy of a log that only ever grows.
    c.log_text->setUndoRedoEnabled(false);
    new AnswerTooltips(c.log_text);  // what an answer in the log means, under the pointer
    body_layout->addWidget(c.log_text, 1);
    c.find_bar = new LogFindBar(c.log_text, body);
    body_layout->addWidget(c.find_bar, 0);
    columns->addWidget(body, 1);

    // Status row: outside the main frame's margin, along the whole bottom edge. The
    // connection's status takes what the procedure's label leaves, and keeps at least its
    // own text's width: a long procedure text is cut, never the status.
    auto* status_row = new QWidget(root);
    status_row->setObjectName(QStringLiteral("status_row"));
    auto* status_layout = new QHBoxLayout(status_row);
    status_layout->setContentsMargins(0, 0, 0, 0);
    status_layout->setSpacing(6);
    c.status_bar = new QLabel(QStringLiteral("Disconnected"), status_row);
    c.status_bar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    c.status_bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_layout->addWidget(c.status_bar, 1);
    c.procedure_label = new QLabel(status_row);
    c.procedure_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.procedure_label->setMinimumWidth(1);  // shrinks below its text, so the window need not grow
    status_layout->addWidget(c.procedure_label, 0);
    outer->addWidget(status_row, 0);

    // The members' names, so that a probe or an accessibility tool can find each control.
    const std::pair<QWidget*, const char*> names[] = {
        {c.port_cb, "port_cb"},
        {c.baud_cb, "baud_cb"},
        {c.refresh_btn, "refresh_btn"},
        {c.connect_btn, "connect_btn"},
        {c.disconnect_btn, "disconnect_btn"},
        {c.connect_gsm_btn, "connect_gsm_btn"},
        {c.http_btn, "http_btn"},
        {c.stop_btn, "stop_btn"},
        {c.manual_entry, "manual_entry"},
        {c.manual_send_btn, "manual_send_btn"},
        {c.log_text, "log_text"},
        {c.find_bar, "find_bar"},
        {c.status_bar, "status_bar"},
        {c.procedure_label, "procedure_label"},
    };
    for (const auto& [widget, name] : names) widget->setObjectName(QString::fromLatin1(name));

    wire_window(root, c);
    set_connected_state(c, false);
    return c;
}

void set_connected_state(const Controls& c, bool connected, bool procedure_running)
{
    // What becomes enabled first: a button that is disabled while it has the focus hands it
    // to the next enabled control, so Connect pressed from the keyboard hands it to
    // Disconnect, with Connect GSM one Tab away, not past every action to the entry; and a
    // procedure's button hands it to Stop.
    const bool procedures = connected && !procedure_running;
    const std::pair<QPushButton*, bool> states[] = {
        {c.disconnect_btn, connected},   {c.stop_btn, connected && procedure_running},
        {c.connect_gsm_btn, procedures}, {c.http_btn, procedures},
        {c.manual_send_btn, connected},  {c.connect_btn, !connected},
    };
    for (const auto& [button, on] : states) {
        if (on) button->setEnabled(true);
    }
    for (const auto& [button, on] : states) {
        if (!on) button->setEnabled(false);
    }
}

CloseHook::CloseHook(QWidget* window, std::function<void()> handler)
    : QObject(window), handler_(std::move(handler))
{
    window->installEventFilter(this);
}

bool CloseHook::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
        event->ignore();
        handler_();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace talvero::console
