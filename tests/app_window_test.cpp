// The real window on Qt's offscreen platform: layout and control states, the message
// boxes, the log, and the serial connection with a pseudo-terminal playing the device.

#include "app/talvero_app.h"
#include "console/log_line_at.h"
#include "console/qt_text.h"
#include "explain/answer.h"
#include "ports/port_list.h"
#include "tests/support/pty.h"
#include "tests/window_support/modal.h"
#include "tests/window_support/view.h"
#include "tests/window_support/window_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

// The heap's own count of what it has handed out (glibc 2.33 and later); a sanitizer's
// allocator takes the place of glibc's, whose count then stays still.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33)) &&                    \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define TALVERO_HEAP_COUNT 1
#include <malloc.h>
#endif

#include <functional>
#include <regex>
#include <string_view>
#include <atomic>
#include <thread>

#if !defined(_WIN32)
#include "serial/serial_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#endif

// Failures show the text, not its UTF-16 units.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace talvero;
using namespace std::chrono_literals;
using test::contains_line;
using test::count_lines;
using test::index_of;
using test::wait_until;
using text::LogKind;

namespace {

class Window : public test::WindowTest {
protected:
    void SetUp() override
    {
        log_timeout = 3s;
        open_window(Timings{}.scaled(0.05));
    }
#if !defined(_WIN32)
    void connect_to(const test::Pty& pty, const char* baud = "115200")
    {
        choose_port(pty.slave_path());
        c().baud_cb->setCurrentText(QString::fromLatin1(baud));
        QTest::mouseClick(c().connect_btn, Qt::LeftButton);
    }
#endif
    void expect_state(bool connected)
    {
        EXPECT_EQ(c().connect_btn->isEnabled(), !connected);
        EXPECT_EQ(c().disconnect_btn->isEnabled(), connected);
        EXPECT_EQ(c().connect_gsm_btn->isEnabled(), connected);
        EXPECT_EQ(c().http_btn->isEnabled(), connected);
        EXPECT_EQ(c().manual_send_btn->isEnabled(), connected);
        // Enabled in both states.
        EXPECT_TRUE(c().port_cb->isEnabled());
        EXPECT_TRUE(c().baud_cb->isEnabled());
        EXPECT_TRUE(c().refresh_btn->isEnabled());
        EXPECT_TRUE(c().manual_entry->isEnabled());
    }
};

TEST_F(Window, StartsAsTheOperatorExpects)
{
    EXPECT_EQ(console::from_qt(root->windowTitle()), "SIM7070G Talvero GUI by Ombrelle");
    EXPECT_EQ(root->size(), QSize(900, 600));
    expect_state(false);
    EXPECT_EQ(app->status_var(), QStringLiteral("Disconnected"));
    EXPECT_EQ(c().status_bar->text(), QStringLiteral("Disconnected"));
    EXPECT_EQ(c().status_bar->frameShadow(), QFrame::Sunken);
    EXPECT_TRUE(c().log_text->toPlainText().isEmpty());

    QStringList rates;
    for (int i = 0; i < c().baud_cb->count(); ++i) rates << c().baud_cb->itemText(i);
    EXPECT_EQ(rates, (QStringList{"9600", "19200", "38400", "57600", "115200", "921600"}));
    EXPECT_EQ(c().baud_cb->currentText(), QStringLiteral("9600"));
    EXPECT_FALSE(c().baud_cb->isEditable());
    EXPECT_FALSE(c().port_cb->isEditable());

    // The port list holds what the device listing gave, the first one selected. Other tests
    // running beside this one make and remove ports: the window is built again until the
    // devices were the same just before and just after it was.
    std::vector<std::string> ports;
    for (int tries = 0; tries < 20; ++tries) {
        close_window();
        const auto before = ports::get_serial_ports();
        open_window(Timings{}.scaled(0.05));
        ports = ports::get_serial_ports();
        if (ports == before) break;
        test::let_stragglers_arrive(50ms);
    }
    std::vector<std::string> shown;
    for (int i = 0; i < c().port_cb->count(); ++i)
        shown.push_back(console::from_qt(c().port_cb->itemText(i)));
    EXPECT_EQ(shown, ports);
    if (!ports.empty()) {
        EXPECT_EQ(console::from_qt(c().port_cb->currentText()), ports.front());
    }

    EXPECT_EQ(c().log_text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(c().log_text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(c().log_text->wordWrapMode(), QTextOption::WordWrap);
    EXPECT_TRUE(c().log_text->isReadOnly());
    EXPECT_TRUE(c().log_text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    EXPECT_TRUE(c().find_bar->isHidden());

    // The widgets the procedures' stop and progress will use: there, idle.
    EXPECT_EQ(c().stop_btn->text(), QStringLiteral("Stop"));
    EXPECT_EQ(c().stop_btn->objectName(), QStringLiteral("stop_btn"));
    EXPECT_FALSE(c().stop_btn->isEnabled());
    EXPECT_EQ(c().procedure_label->objectName(), QStringLiteral("procedure_label"));
    EXPECT_TRUE(c().procedure_label->text().isEmpty());
    EXPECT_EQ(c().manual_entry->objectName(), QStringLiteral("manual_entry"));
    EXPECT_TRUE(c().manual_entry->history().isEmpty());
}

TEST_F(Window, SidebarHoldsTheControlsInOrderAndKeepsItsWidth)
{
    auto* sidebar = root->findChild<QWidget*>(QStringLiteral("sidebar"));
    ASSERT_TRUE(sidebar);
    std::vector<std::string> order;
    for (int i = 0; i < sidebar->layout()->count(); ++i) {
        QLayoutItem* item = sidebar->layout()->itemAt(i);
        QWidget* w = item->widget();
        if (!w) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            order.push_back("label " + console::from_qt(label->text()));
            EXPECT_EQ(item->alignment(), Qt::AlignLeft);
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            order.push_back("button " + console::from_qt(button->text()));
            EXPECT_EQ(w->width(), sidebar->width());
        } else if (qobject_cast<QComboBox*>(w)) {
            order.push_back("drop-down");
            EXPECT_EQ(w->width(), sidebar->width());
        } else if (qobject_cast<QLineEdit*>(w)) {
            order.push_back("entry");
        } else if (auto* frame = qobject_cast<QFrame*>(w); frame && frame->frameShape() == QFrame::HLine) {
            order.push_back("separator");
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{
                         "label Serial Port:", "drop-down", "label Baudrate:", "drop-down",
                         "button Refresh Ports", "button Connect", "button Disconnect", "separator",
                         "button Connect GSM", "separator", "button Send HTTP ATs", "button Stop",
                         "separator", "label Manual AT:", "entry", "button Send"}));
    // Stop sits under Send HTTP ATs with the buttons' usual gap.
    const int below_http = c().stop_btn->geometry().top() - c().http_btn->geometry().bottom() - 1;
    EXPECT_EQ(below_http, 5);

    const int sidebar_width = sidebar->width();
    const int log_width = c().log_text->width();
    root->resize(1400, 900);
    QTest::qWait(50);
    EXPECT_EQ(sidebar->width(), sidebar_width);
    EXPECT_GT(c().log_text->width(), log_width);
    // The status row along the whole bottom edge: the connection's status, then the
    // procedure's label at its right.
    auto* status_row = root->findChild<QWidget*>(QStringLiteral("status_row"));
    ASSERT_TRUE(status_row);
    EXPECT_EQ(status_row->width(), root->width());
    EXPECT_GT(c().status_bar->width(), 1350);  // an empty procedure label takes next to nothing
    EXPECT_EQ(c().status_bar->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(c().procedure_label->parentWidget(), status_row);
    EXPECT_GT(c().procedure_label->geometry().left(), c().status_bar->geometry().right());
    // However long the procedure's text, the status stays in view, whole.
    c().status_bar->setText(QStringLiteral("Connected to /dev/ttyTALVERO0 @ 115200"));
    c().procedure_label->setText(QStringLiteral("Send HTTP ATs: step ").repeated(40));
    root->resize(900, 600);
    QTest::qWait(50);
    EXPECT_EQ(root->width(), 900);
    EXPECT_GE(c().status_bar->width(), c().status_bar->sizeHint().width());
    EXPECT_TRUE(c().status_bar->isVisible());
}

TEST_F(Window, ConnectWithoutAPortWarnsAndOpensNothing)
{
    c().port_cb->clear();
    const test::MessageBoxes boxes;
    QTest::mouseClick(c().connect_btn, Qt::LeftButton);
    const auto box = boxes.first();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, "Port required");
    EXPECT_EQ(box->text, "Select a port.");
    expect_state(false);
    EXPECT_TRUE(lines().empty());
}

TEST_F(Window, ConnectFailureShowsTheSystemText)
{
#if defined(_WIN32)
    const std::string missing = "COM199";
#else
    const std::string missing = "/dev/ttyDOESNOTEXIST7";
#endif
    choose_port(missing);
    const test::MessageBoxes boxes;
    QTest::mouseClick(c().connect_btn, Qt::LeftButton);
    const auto box = boxes.first();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, "Error");
#if defined(_WIN32)
    // The rest is the system's own text, which differs between Windows versions and Wine.
    EXPECT_EQ(box->text.rfind("Could not open COM199: ", 0), 0u) << box->text;
    std::printf("the open failure reads: %s\n", box->text.c_str());
#else
    EXPECT_EQ(box->text, "Could not open /dev/ttyDOESNOTEXIST7: No such file or directory");
#endif
    expect_state(false);
    EXPECT_EQ(app->status_var(), QStringLiteral("Disconnected"));
    test::let_stragglers_arrive(150ms);
    EXPECT_TRUE(lines().empty());
}

// The serial connection, with a pseudo-terminal playing the device (the Windows build
// meets a device in e2e_port_test instead).
#if !defined(_WIN32)
// The whole sidebar works from the keyboard: the port list has the focus at start, Tab
// walks the controls in order, Space presses a button; Connect, disabled as it connects,
// hands the focus to Disconnect, and Connect GSM is the next Tab (the Windows run under
// Wine drives the real program this way).
TEST_F(Window, ConnectFromTheKeyboardLeavesTheFocusOnDisconnect)
{
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    choose_port(pty.slave_path());
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    EXPECT_EQ(QApplication::focusWidget(), c().port_cb);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), c().connect_btn);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(log_has("[INFO] Connected to " + pty.slave_path() + " @ 9600"));
    EXPECT_EQ(QApplication::focusWidget(), c().disconnect_btn);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), c().connect_gsm_btn);
}

TEST_F(Window, PeerBytesBecomeTimestampedRxLinesAndDisconnectStopsTheReader)
{
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    connect_to(pty, "921600");
    const std::string status = "Connected to " + pty.slave_path() + " @ 921600";
    expect_state(true);
    EXPECT_EQ(console::from_qt(app->status_var()), status);
    EXPECT_EQ(console::from_qt(c().status_bar->text()), status);
    ASSERT_TRUE(log_has("[INFO] " + status));

    link::AtExchange::Collector heard(app->core()->at);
    pty.write("\r\n+CPIN: READY\r\n\r\nOK\r\n");
    ASSERT_TRUE(log_has("[RX] OK"));
    auto l = lines();
    const long first = index_of(l, "[RX] ");
    ASSERT_GE(first, 0);
    EXPECT_EQ(l[static_cast<std::size_t>(first) + 1], "[RX] +CPIN: READY");
    EXPECT_EQ(l[static_cast<std::size_t>(first) + 2], "[RX] ");
    EXPECT_EQ(l[static_cast<std::size_t>(first) + 3], "[RX] OK");
    const QString raw = c().log_text->toPlainText();
    EXPECT_TRUE(std::regex_search(
        console::from_qt(raw), std::regex(R"(\n\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] \[RX\] \+CPIN: READY)")));
    // The same text also went to the waits that listened.
    EXPECT_EQ(heard.take(), "\r\n+CPIN: READY\r\n\r\nOK\r\n");

    QTest::mouseClick(c().disconnect_btn, Qt::LeftButton);
    expect_state(false);
    EXPECT_EQ(app->status_var(), QStringLiteral("Disconnected"));
    ASSERT_TRUE(log_has("[INFO] Reader thread stopped"));
    l = lines();
    EXPECT_LT(index_of(l, "[INFO] Disconnected"), index_of(l, "[INFO] Reader thread stopped"));
    for (const auto& line : l) EXPECT_EQ(line.rfind("[ERROR]", 0), std::string::npos) << line;
}

TEST_F(Window, HangUpLogsReadErrorOnceAndClosesTheConnection)
{
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    connect_to(pty);
    ASSERT_TRUE(log_has("[INFO] Connected to " + pty.slave_path() + " @ 115200"));
    pty.hang_up();
    ASSERT_TRUE(log_has("[INFO] Reader thread stopped"));
    test::let_stragglers_arrive(300ms);
    const auto l = lines();
    std::size_t errors = 0;
    long error_at = -1;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l[i].rfind("[ERROR] Read error: ", 0) == 0) {
            ++errors;
            error_at = static_cast<long>(i);
        }
    }
    EXPECT_EQ(errors, 1u);
    EXPECT_LT(error_at, index_of(l, "[INFO] Reader thread stopped"));
    // Closed as Disconnect closes it; the pseudo-terminal has gone with its far end.
    expect_state(false);
    EXPECT_EQ(console::from_qt(app->status_var()), "Disconnected: " + pty.slave_path() + " is gone");
    EXPECT_EQ(count_lines(l, "[INFO] Disconnected"), 1u);
}

TEST_F(Window, DisconnectThenConnectAtOnceGivesAWorkingNewReader)
{
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    connect_to(pty);
    QTest::mouseClick(c().disconnect_btn, Qt::LeftButton);
    {
        // A refused open would show a box; it is closed, so the test fails instead of hanging.
        const test::MessageBoxes boxes(test::MessageBoxes::Catch::every_dialog);
        QTest::mouseClick(c().connect_btn, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), "");  // the click has returned: any box it opened has been closed
    }
    expect_state(true);
    pty.write("\r\nRDY\r\n");
    ASSERT_TRUE(log_has("[RX] RDY"));
    ASSERT_TRUE(wait_until([&] { return count_lines(lines(), "[INFO] Reader thread stopped") == 1; }, 3s));
    QTest::mouseClick(c().disconnect_btn, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return count_lines(lines(), "[INFO] Reader thread stopped") == 2; }, 3s));
    test::let_stragglers_arrive(200ms);
    EXPECT_EQ(count_lines(lines(), "[INFO] Reader thread stopped"), 2u);
    EXPECT_EQ(count_lines(lines(), "[RX] RDY"), 1u);
}

TEST_F(Window, ClosingTheWindowWhileConnectedReleasesThePort)
{
    test::Pty pty(/*keep_slave=*/false);
    ASSERT_TRUE(pty.ok());
    connect_to(pty);
    ASSERT_TRUE(log_has("[INFO] Connected to " + pty.slave_path() + " @ 115200"));
    auto port = app->link().serial.get();
    ASSERT_TRUE(port && port->is_open());
    root->close();                  // the window manager's close request
    EXPECT_FALSE(port->is_open());  // released before the window went away
    EXPECT_TRUE(pty.peer_closed(2s));
    EXPECT_TRUE(wait_until([&] { return guard.isNull(); }, 2s));  // the window is destroyed
    // The port is closed but stays in `serial`.
    EXPECT_EQ(app->link().serial.get(), port);
    // A line logged after the window is gone is dropped at once, from any thread.
    std::thread([&] { app->log(LogKind::Info, "too late"); }).join();
    app->log(LogKind::Info, "too late");
}

// How many descriptors of this process are open on the device at path.
std::size_t descriptors_on(const std::string& path)
{
    std::size_t n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec) == path) ++n;
    }
    return n;
}

// Whether the device carries the exclusive flag, which refuses every open but root's.
bool held_exclusively(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    int exclusive = 1;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0) exclusive = 1;
    ::close(fd);
    return exclusive != 0;
}

TEST_F(Window, EveryWayOfStoppingReleasesThePortForAnExclusiveOpen)
{
    struct Way {
        const char* name;
        std::function<void()> stop;
    };
    const Way ways[] = {
        {"Disconnect", [this] { click(c().disconnect_btn); }},
        {"closing the window", [this] { root->close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        close_window();
        open_window(Timings{}.scaled(0.05));
        test::Pty pty;  // keeps the line up, so the device is still there to be opened
        ASSERT_TRUE(pty.ok());
        const std::size_t before = descriptors_on(pty.slave_path());  // the test's own
        connect_to(pty);
        ASSERT_TRUE(log_has("[INFO] Connected to " + pty.slave_path() + " @ 115200"));
        EXPECT_EQ(descriptors_on(pty.slave_path()), before + 1);
        EXPECT_TRUE(held_exclusively(pty.slave_path()));

        way.stop();
        // Released when the handler returns: no descriptor left, no exclusive flag left
        // (which root, exempt from it, would not notice otherwise), and the device is
        // another connection's to hold exclusively.
        EXPECT_EQ(descriptors_on(pty.slave_path()), before);
        EXPECT_FALSE(held_exclusively(pty.slave_path()));
        auto again = serial::open_serial_port(pty.slave_path(), 115200);
        ASSERT_TRUE(again.port) << again.error;
        EXPECT_TRUE(held_exclusively(pty.slave_path()));
        again.port->close();
    }
}

#endif

TEST_F(Window, LinesLoggedFromAnotherThreadAreShownInOrderWithoutTheThreadWaiting)
{
    // The worker goes on at once (it does not wait for the window), and the lines come into
    // the view in the order it logged them, behind the UI thread's own.
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) app->log(LogKind::Warn, "line " + std::to_string(i));
    });
    worker.join();  // the window has not run meanwhile: nothing waited for it
    ASSERT_TRUE(wait_until([&] { return test::view_line_count(c().log_text->document()) >= 20; }, 10s));
    const auto l = lines();
    ASSERT_EQ(l.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(l[static_cast<std::size_t>(i)], "[WARN] line " + std::to_string(i));

    app->log(LogKind::Info, "");
    const QString last = c().log_text->document()->lastBlock().text();
    EXPECT_TRUE(last.endsWith(QStringLiteral("] [INFO] "))) << console::from_qt(last);
}

TEST_F(Window, EveryLineScrollsToTheEndEvenWhenScrolledBack)
{
    for (int i = 0; i < 300; ++i) app->log(LogKind::Info, "filler " + std::to_string(i));
    QScrollBar* bar = c().log_text->verticalScrollBar();
    bar->setValue(0);
    app->log(LogKind::Info, "newest");
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    app->link().log.received("from the line\r\n");
    ASSERT_TRUE(log_has("[RX] from the line"));
    EXPECT_EQ(bar->value(), bar->maximum());
}

// What a screen reader reads and what a copy gives: the lines as shown, joined by line
// feeds, with offsets that are the view's positions, however the lines share blocks.
struct ReadCase {
    const char* name;
    int lines_per_block;
    std::vector<std::string> lines;  // as the log formats them
    std::size_t batch;               // lines per append
};

std::vector<std::string> session_lines(std::size_t n)
{
    const char* const kinds[] = {"RX", "TX", "INFO"};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back("[2026-12-17 06:00:00] [" + std::string(kinds[i % 3]) + "] +CSQ: " + std::to_string(i) +
                      ",99");
    }
    return out;
}

std::vector<ReadCase> read_cases()
{
    // A tab, non-ASCII (with a character outside the BMP, two UTF-16 units) and an empty
    // message, among others; with 4 lines a block they straddle the block boundaries.
    const std::vector<std::string> mixed = {
        "[2026-12-17 06:00:00] [RX] +CSQ: 15,99",
        "[2026-12-17 06:00:00] [RX] a\tb\tc",
        "[2026-12-17 06:00:00] [RX] ",
        "[2026-12-17 06:00:01] [INFO] Grüße, 温度 \xF0\x9F\x93\xB6 ok",
        "[2026-12-17 06:00:01] [TX] AT\\r\\nAT+CFUN=0",
        "[2026-12-17 06:00:01] [RX] ",
        "[2026-12-17 06:00:02] [RX] OK",
        "[2026-12-17 06:00:02] [WARN] x\\u2028y",
        "[2026-12-17 06:00:02] [RX] last",
    };
    std::vector<std::string> long_first = {"[2026-12-17 06:00:00] [RX] " + std::string(9000, 'w')};
    for (const auto& line : mixed) long_first.push_back(line);
    return {
        {"one line", console::kDefaultLinesPerBlock, {mixed[0]}, 1},
        {"boundaries inside one append", 4, mixed, mixed.size()},
        {"boundaries between appends", 4, mixed, 1},
        {"batches across a boundary", 4, mixed, 3},
        {"a block per line", 1, mixed, 2},
        {"the default grouping", console::kDefaultLinesPerBlock,
         session_lines(console::kDefaultLinesPerBlock * 2 + 5), 7},
        {"a long line fills its block", console::kDefaultLinesPerBlock, long_first, 2},
    };
}

TEST_F(Window, AccessibleTextAndCopyAreTheLinesJoinedByLineFeeds)
{
    console::LogEdit* view = c().log_text;
    for (const ReadCase& rc : read_cases()) {
        SCOPED_TRACE(rc.name);
        view->clear();
        view->set_lines_per_block(rc.lines_per_block);
        for (std::size_t i = 0; i < rc.lines.size(); i += rc.batch) {
            QStringList batch;
            for (std::size_t j = i; j < std::min(rc.lines.size(), i + rc.batch); ++j)
                batch << console::to_qt(rc.lines[j]);
            view->append_lines(batch.join(QLatin1Char('\n')));
        }
        QStringList lines;
        for (const auto& line : rc.lines) lines << console::to_qt(line);
        const QString joined = lines.join(QLatin1Char('\n'));
        const int count = static_cast<int>(joined.size());
        EXPECT_EQ(view->line_count(), lines.size());
        if (rc.lines_per_block > 1 && lines.size() > static_cast<qsizetype>(rc.lines_per_block)) {
            EXPECT_LT(view->document()->blockCount(), lines.size());  // the lines do share blocks
        }

        QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(view);
        ASSERT_TRUE(acc);
        QAccessibleTextInterface* text = acc->textInterface();
        ASSERT_TRUE(text);
        EXPECT_FALSE(acc->editableTextInterface());  // read-only
        EXPECT_TRUE(acc->state().readOnly);
        EXPECT_EQ(text->characterCount(), count);
        EXPECT_EQ(text->text(0, count), joined);
        EXPECT_EQ(acc->text(QAccessible::Value), joined);
        EXPECT_EQ(view->toPlainText(), joined);

        // Every line at its offset: by range, as a paragraph from any of its characters, as
        // the visual line it begins, and its neighbour after it.
        int at = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            const int end = at + static_cast<int>(line.size());
            EXPECT_EQ(text->text(at, end), line) << "line " << i;
            for (int offset : {at, (at + end) / 2, end}) {
                int start = -1, stop = -1;
                EXPECT_EQ(text->textAtOffset(offset, QAccessible::ParagraphBoundary, &start, &stop), line)
                    << "line " << i << " offset " << offset;
                EXPECT_EQ(start, at);
                EXPECT_EQ(stop, end);
            }
            int start = -1, stop = -1;
            text->textAtOffset(at, QAccessible::LineBoundary, &start, &stop);
            EXPECT_EQ(start, at) << "line " << i << " does not begin a line of the view";
            if (i + 1 < lines.size()) {
                EXPECT_EQ(text->textAfterOffset(at, QAccessible::ParagraphBoundary, &start, &stop),
                          lines[i + 1]);
                EXPECT_EQ(start, end + 1);
            }
            if (i > 0) {
                EXPECT_EQ(text->textBeforeOffset(at, QAccessible::ParagraphBoundary, &start, &stop),
                          lines[i - 1]);
            }
            at = end + 1;
        }

        // Copy: everything, and a selection from inside the first line to inside the last.
        view->selectAll();
        view->copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), joined);
        const int from = std::min(5, count);
        const int to = std::max(from, count - 2);
        text->setSelection(0, from, to);
        int sel_start = -1, sel_end = -1;
        text->selection(0, &sel_start, &sel_end);
        EXPECT_EQ(sel_start, from);
        EXPECT_EQ(sel_end, to);
        view->copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), joined.mid(from, to - from));
        EXPECT_EQ(text->text(from, to), joined.mid(from, to - from));
    }
}

TEST_F(Window, TheNewestLineIsInSightAfterEveryAppendHoweverLinesShareBlocks)
{
    console::LogEdit* view = c().log_text;
    auto newest_in_sight = [&] {
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        return view->viewport()->rect().contains(view->cursorRect(end).center());
    };
    for (int per_block : {1, 4, console::kDefaultLinesPerBlock}) {
        SCOPED_TRACE("lines a block: " + std::to_string(per_block));
        view->clear();
        view->set_lines_per_block(per_block);
        const auto lines = session_lines(400);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i % 7 == 0) view->verticalScrollBar()->setValue(0);  // the operator scrolled back
            if (i % 50 == 0) {
                // A long line, which wraps over several lines of the view.
                view->append_lines(
                    console::to_qt(lines[i] + std::string(40, ' ') + std::string(600, 'x') + " end"));
            } else {
                view->append_lines(console::to_qt(lines[i]));
            }
            ASSERT_TRUE(newest_in_sight()) << "after line " << i;
        }
        view->verticalScrollBar()->setValue(0);
        view->append_lines(QStringLiteral("a\nb\nc\nd\ne\nf\ng"));  // several in one append
        EXPECT_TRUE(newest_in_sight());
        EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    }
}

// Lines logged one at a time: once they pause, the window shows what a fresh paint of the
// view and its scroll bar shows (they repaint only what each line changed), the newest line is in sight, and
// once the lines have scrolled up out of sight they share blocks, read and copied as before.
TEST_F(Window, LinesLoggedOneAtATimeShowAsAFreshPaintWouldAndEndUpSharingBlocks)
{
    console::LogEdit* view = c().log_text;
    QScreen* screen = view->screen();
    ASSERT_TRUE(screen);
    // What the window shows of the view (its backing store, on the offscreen platform)
    // against the view painted afresh.
    auto shown_as_painted = [&] {
        for (QWidget* w : {view->viewport(), static_cast<QWidget*>(view->verticalScrollBar())}) {
            const QPoint at = w->mapTo(root, QPoint(0, 0));
            const QImage shown =
                screen->grabWindow(root->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
            const QImage painted = w->grab().toImage();
            if (shown.convertToFormat(QImage::Format_RGB32) != painted.convertToFormat(QImage::Format_RGB32))
                return false;
        }
        return true;
    };
    auto newest_in_sight = [&] {
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        return view->viewport()->rect().contains(view->cursorRect(end).center());
    };
    root->setFocus();  // no caret blinking in the view
    const auto lines = session_lines(300);
    QStringList logged;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (i % 37 == 5) line += " " + std::string(300, 'w') + " end";  // wraps
        logged << console::to_qt(line);
        if (i % 23 == 0) view->verticalScrollBar()->setValue(0);  // the operator scrolled back
        view->append_lines(logged.back());
        ASSERT_TRUE(newest_in_sight()) << "after line " << i;
        ASSERT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum()) << "line " << i;
        QCoreApplication::processEvents();
        ASSERT_TRUE(newest_in_sight()) << "after line " << i << " and the events it caused";
        if (i % 10 == 0 || i + 1 == lines.size()) {
            // The window's paint waits while lines keep coming; once they pause it comes,
            // and shows all of them.
            ASSERT_TRUE(wait_until(shown_as_painted, 5s)) << "after line " << i;
            ASSERT_TRUE(newest_in_sight()) << "after line " << i << ", painted";
        }
    }
    const QString joined = logged.join(QLatin1Char('\n'));
    EXPECT_EQ(view->toPlainText(), joined);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view)->text(QAccessible::Value), joined);
    EXPECT_EQ(view->line_count(), logged.size());
    int most = 0;
    for (QTextBlock b = view->document()->firstBlock(); b.isValid(); b = b.next())
        most = std::max(most, static_cast<int>(b.text().count(QChar::LineSeparator)) + 1);
    EXPECT_EQ(most, console::kDefaultLinesPerBlock);  // joined into blocks as full as they go
    EXPECT_LT(view->document()->blockCount(), logged.size() / console::kOpenBlockLines);
}

// The operator's caret at either side of a break between two blocks stays there when the
// blocks are joined.
TEST_F(Window, TheCaretStaysPutWhenTheBlocksAroundItAreJoined)
{
    console::LogEdit* view = c().log_text;
    for (int end_of_line : {1, 0}) {
        SCOPED_TRACE(end_of_line ? "at the end of a line" : "at the start of the next");
        view->clear();
        for (int i = 0; i < console::kOpenBlockLines + 1; ++i)
            view->append_lines(QStringLiteral("line %1").arg(i));
        // The break between the first block and the second.
        const QTextBlock second = view->document()->firstBlock().next();
        ASSERT_TRUE(second.isValid());
        QTextCursor caret(view->document());
        caret.setPosition(second.position() - end_of_line);
        view->setTextCursor(caret);
        const int at = caret.position();
        for (int i = 0; i < 200; ++i) view->append_lines(QStringLiteral("more %1").arg(i));
        ASSERT_EQ(view->document()->firstBlock().text().count(QChar::LineSeparator) + 1,
                  console::kDefaultLinesPerBlock);  // joined
        EXPECT_EQ(view->textCursor().position(), at);
        view->textCursor().insertText(QStringLiteral("|"));
        const QString expected =
            end_of_line ? QStringLiteral("line %1|\nline %2") : QStringLiteral("line %1\n|line %2");
        EXPECT_TRUE(view->toPlainText().contains(
            expected.arg(console::kOpenBlockLines - 1).arg(console::kOpenBlockLines)));
    }
}

// The log is read-only to every key and to a drop; what selects and copies still does, and
// Tab moves the focus on (one Tab after Ctrl+A used to replace the whole log).
TEST_F(Window, KeysAndDropsChangeNothingInTheLogWhileSelectAndCopyStay)
{
    console::LogEdit* view = c().log_text;
    app->log(LogKind::Info, "first");
    app->log(LogKind::Rx, "second");
    const QString before = view->toPlainText();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    view->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));

    struct Keys {
        const char* name;
        std::function<void()> press;
    };
    const Keys presses[] = {
        {"typing", [&] { QTest::keyClicks(view, "typed text"); }},
        {"Enter", [&] { QTest::keyClick(view, Qt::Key_Return); }},
        {"Backspace and Delete after Ctrl+A",
         [&] {
             QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(view, Qt::Key_Backspace);
             QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(view, Qt::Key_Delete);
         }},
        {"paste", [&] { QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [&] { QTest::keyClick(view, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"cut",
         [&] {
             QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
         }},
        {"the view's own slots",
         [&] {
             view->selectAll();
             view->paste();
             view->cut();
         }},
    };
    for (const Keys& k : presses) {
        SCOPED_TRACE(k.name);
        view->setFocus();
        k.press();
        EXPECT_EQ(view->toPlainText(), before);
    }

    // Tab after Ctrl+A: the text stays, the focus moves on to the next control.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(view->textCursor().hasSelection());
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(view->toPlainText(), before);
    EXPECT_NE(QApplication::focusWidget(), view);

    // A drop of text onto the view.
    QMimeData dropped;
    dropped.setText(QStringLiteral("dropped"));
    const QPoint at = view->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_EQ(view->toPlainText(), before);

    // Selecting with the keyboard and copying still work.
    view->setFocus();
    view->moveCursor(QTextCursor::Start);
    for (int i = 0; i < 5; ++i) QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), before.left(5));
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), before);
}

#if defined(TALVERO_HEAP_COUNT)
// Bytes the heap has handed out and not taken back.
std::size_t heap_in_use()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
#endif

TEST_F(Window, ResizeMemoryDoesNotGrowWithTheLineCount)
{
#if !defined(TALVERO_HEAP_COUNT)
    GTEST_SKIP() << "counts the heap through glibc's mallinfo2 (not under a sanitizer)";
#else
    console::LogEdit* view = c().log_text;
    std::size_t logged = 0;
    auto fill_to = [&](std::size_t total) {
        const auto lines = session_lines(2000);
        QStringList batch;
        for (const auto& line : lines) batch << console::to_qt(line);
        const QString text = batch.join(QLatin1Char('\n'));
        for (; logged < total; logged += 2000) view->append_lines(text);
        QTest::qWait(50);
    };
    bool wide = false;
    // What the heap grew by over one change of the view's width.
    auto resize_growth = [&] {
        const int old_width = view->viewport()->width();
        const std::size_t before = heap_in_use();
        wide = !wide;
        root->resize(wide ? QSize(1100, 700) : QSize(900, 600));
        EXPECT_TRUE(wait_until([&] { return view->viewport()->width() != old_width; }, 5s));
        QTest::qWait(50);
        const std::size_t after = heap_in_use();
        return after > before ? after - before : 0;
    };

    fill_to(100'000);
    const std::size_t first = resize_growth();
    const std::size_t again = resize_growth();
    fill_to(200'000);
    const std::size_t grown = resize_growth();  // the first since the log doubled
    const std::size_t after = resize_growth();
    std::printf(
        "heap growth by a resize: first at 100k lines %zu KB, again %zu KB; first at 200k %zu KB, again "
        "%zu KB\n",
        first / 1024, again / 1024, grown / 1024, after / 1024);
    EXPECT_EQ(view->line_count(), static_cast<qsizetype>(logged));
    // A layout per line would be over 300 bytes a line here (32 MB for the 100k lines
    // added); the lines' share of a block's keeps it to a few bytes a line. The bound is
    // an order of magnitude under the first, far above what the shared layouts take.
    EXPECT_LT(grown, 100'000u * 32);
    EXPECT_LT(again, 1u << 20);
    EXPECT_LT(after, 1u << 20);
#endif
}

TEST_F(Window, ReceivedTextIsLoggedALinePerLineInOrder)
{
    // As the reader hands it on: a CR LF cut between two pieces is still one line break.
    app->link().log.received("\r\n\r\n");
    app->link().log.received("");
    app->link().log.received("AT\r");
    app->link().log.received("\nOK\r\n");
    app->link().log.push(LogKind::Error, "Read error: gone");
    ASSERT_TRUE(log_has("[ERROR] Read error: gone"));
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"[RX] ", "[RX] ", "[RX] AT", "[RX] OK", "[ERROR] Read error: gone"}));
}

// The tooltip a help event over the middle of the log line whose kind and text begin with `start`
// brings up, as the pointer resting there does; empty when none shows.
QString tooltip_over(console::LogEdit* view, const QString& start)
{
    for (QTextBlock b = view->document()->firstBlock(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        qsizetype from = 0;
        for (const QString& line : text.split(QChar::LineSeparator)) {
            if (line.contains(start) && line.indexOf(start) == line.indexOf(QLatin1String("] [")) + 2) {
                QTextCursor middle(view->document());
                middle.setPosition(b.position() + static_cast<int>(from + line.size() / 2));
                const QPoint at = view->cursorRect(middle).center();
                QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
                QApplication::sendEvent(view->viewport(), &help);
                return QToolTip::isVisible() ? QToolTip::text() : QString();
            }
            from += line.size() + 1;
        }
    }
    ADD_FAILURE() << "no log line begins " << console::from_qt(start);
    return {};
}

TEST_F(Window, TheLineUnderThePointIsTheLogLineDrawnThere)
{
    console::LogEdit* view = c().log_text;
    const QString wrapped = QStringLiteral("[2026-12-15 09:05:03] [RX] ") +
                            QStringLiteral("word ").repeated(60) + QStringLiteral("end");
    const QString too_long = QStringLiteral("[2026-12-15 09:05:03] [RX] ") +
                             QString(console::kLongestLineLookedAt, QLatin1Char('y'));
    const QStringList lines = {QStringLiteral("[2026-12-15 09:05:03] [RX] "),
                               QStringLiteral("a"),
                               wrapped,
                               QStringLiteral("[2026-12-15 09:05:04] [RX] +CSQ: 21,99"),
                               QStringLiteral("last"),
                               too_long};
    for (int per_block : {console::kDefaultLinesPerBlock, 1}) {
        SCOPED_TRACE("lines a block: " + std::to_string(per_block));
        view->clear();
        view->set_lines_per_block(per_block);
        view->append_lines(lines.join(QLatin1Char('\n')));
        view->verticalScrollBar()->setValue(0);
        int at = 0;
        int looked_at = 0;
        for (const QString& line : lines) {
            // Its first, middle and last characters (a space at the end is no text drawn), on
            // whichever row of the view each is, 2 pixels into the character.
            const int size = static_cast<int>(line.trimmed().size());
            for (int offset : {0, size / 2, size - 1}) {
                QTextCursor cursor(view->document());
                cursor.setPosition(at + offset);
                const QPoint point = view->cursorRect(cursor).center() + QPoint(2, 0);
                if (!view->viewport()->rect().contains(point)) continue;  // scrolled out of sight
                ++looked_at;
                const auto found = console::line_at(*view, point);
                if (line == too_long) {
                    EXPECT_FALSE(found) << "a line longer than any answer";
                    continue;
                }
                ASSERT_TRUE(found) << console::from_qt(line.left(40)) << " at " << offset;
                EXPECT_EQ(found->text, line);
                EXPECT_TRUE(found->row.contains(point));
            }
            at += static_cast<int>(line.size()) + 1;
        }
        EXPECT_GE(looked_at, 16);  // of 18: in a larger font the long line's end may lie out of sight
    }
}

TEST_F(Window, RestingThePointerOnAReceivedAnswerShowsWhatItMeans)
{
    console::LogEdit* view = c().log_text;
    const QString csq_meaning = console::to_qt(explain::to_text(*explain::explain_answer("+CSQ: 21,99")));
    for (int per_block : {console::kDefaultLinesPerBlock, 1}) {
        SCOPED_TRACE("lines a block: " + std::to_string(per_block));
        view->clear();
        view->set_lines_per_block(per_block);
        // As the reader hands them on: split into RX lines, an empty line before each.
        app->link().log.received("\r\nOK\r\n");
        app->link().log.received("\r\n+CSQ: 21,99\r\n\r\nOK\r\n");
        app->link().log.received("\r\n+CEREG: 0,9\r\n");  // a state the manual has not
        ASSERT_TRUE(log_has("[RX] +CEREG: 0,9"));
        app->log(LogKind::Info, "+CSQ: 21,99");  // the answer's text, not received
        const QString before = view->toPlainText();

        // None over a line that holds no answer known, nor over one that was not received.
        EXPECT_EQ(tooltip_over(view, QStringLiteral("[RX] OK")), QString());
        EXPECT_EQ(tooltip_over(view, QStringLiteral("[RX] +CEREG: 0,9")), QString());
        EXPECT_EQ(tooltip_over(view, QStringLiteral("[INFO] +CSQ: 21,99")), QString());

        const QString tip = tooltip_over(view, QStringLiteral("[RX] +CSQ: 21,99"));
        EXPECT_EQ(tip, csq_meaning);
        EXPECT_TRUE(tip.startsWith(QStringLiteral("+CSQ: signal quality\nSignal strength: \u221272 dBm")));
        EXPECT_FALSE(Qt::mightBeRichText(tip));  // shown as the plain text it is

        // Moving on to a line without a meaning takes the tooltip away (Qt hides it 300 ms on).
        tooltip_over(view, QStringLiteral("[RX] +CEREG: 0,9"));
        EXPECT_TRUE(wait_until([] { return !QToolTip::isVisible(); }, 5s));

        // Beside the text of the answer's line and below the last line: nothing either.
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        const QRect last = view->cursorRect(end);
        for (const QPoint at : {QPoint(view->viewport()->width() - 4, last.center().y()),
                                QPoint(last.center().x(), last.bottom() + 3 * last.height())}) {
            EXPECT_FALSE(console::line_at(*view, at)) << at.x() << "," << at.y();
        }

        // The log is as it was: text, and so copy and accessible text, which read it.
        EXPECT_EQ(view->toPlainText(), before);
    }
}

TEST_F(Window, EveryKindOfAnswerReceivedShowsItsMeaningUnderThePointer)
{
    const char* const answers[] = {
        "+CSQ: 21,99",
        "+CREG: 0,1",
        "+CGREG: 0,2",
        "+CEREG: 0,2",
        "+CME ERROR: 3",
        "+CME ERROR: operation not allowed",
        "+CPIN: READY",
        "+SHREQ: \"GET\",404,12",
        "+SHREAD: 12",
        "+SHSTATE: 1",
        "+APP PDP: 0,DEACTIVE",
        "+CNACT: 0,1,\"10.52.204.103\"",
        "+CGACT: 1,1",
        "+CGATT: 1",
        "*PSUTTZ: 21/04/13,16:21:50\",\"-20\",1",
        "DST: 0",
    };
    std::string received;
    for (const char* answer : answers) received += std::string("\r\n") + answer + "\r\n";
    app->link().log.received(received);
    ASSERT_TRUE(log_has("[RX] DST: 0"));
    for (const char* answer : answers) {
        const QString tip = tooltip_over(c().log_text, QStringLiteral("[RX] ") + console::to_qt(answer));
        EXPECT_EQ(console::from_qt(tip), explain::to_text(*explain::explain_answer(answer))) << answer;
    }
}

TEST_F(Window, EachLineCarriesTheClocksTimeInFull)
{
    // A clock whose every field has one digit, where a stamp without zero padding would
    // show: both ways into the view (a line logged, the drain's records) take its time.
    close_window();
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 5;
    t.tm_min = 6;
    t.tm_sec = 7;
    open_window(Timings{}.scaled(0.05), [t] { return t; });
    app->log(LogKind::Info, "Ports refreshed");
    app->link().log.received("\r\nOK\r\n");
    ASSERT_TRUE(wait_until([&] { return c().log_text->toPlainText().endsWith(QStringLiteral("OK")); }, 3s));
    EXPECT_EQ(console::from_qt(c().log_text->toPlainText()), "[2026-03-04 05:06:07] [INFO] Ports refreshed\n"
                                                             "[2026-03-04 05:06:07] [RX] \n"
                                                             "[2026-03-04 05:06:07] [RX] OK");
}

TEST_F(Window, RefreshLogsAndSelectsTheFirstPort)
{
    c().port_cb->addItem(QStringLiteral("/dev/ttyGONE"));
    c().port_cb->setCurrentText(QStringLiteral("/dev/ttyGONE"));
    QTest::mouseClick(c().refresh_btn, Qt::LeftButton);
    EXPECT_TRUE(contains_line(lines(), "[INFO] Ports refreshed"));
    const auto ports = ports::get_serial_ports();
    if (ports.empty()) {
        // Nothing found: the name shown stays, so Connect can still try it.
        EXPECT_EQ(c().port_cb->currentText(), QStringLiteral("/dev/ttyGONE"));
    } else {
        EXPECT_EQ(console::from_qt(c().port_cb->currentText()), ports.front());
        EXPECT_EQ(c().port_cb->count(), static_cast<int>(ports.size()));
        // Every entry has a tooltip, which begins with the port's name.
        for (int i = 0; i < c().port_cb->count(); ++i) {
            const QString tip = c().port_cb->itemData(i, Qt::ToolTipRole).toString();
            EXPECT_TRUE(tip.startsWith(c().port_cb->itemText(i))) << console::from_qt(tip);
        }
    }
}

#if !defined(_WIN32)
TEST_F(Window, VirtualPortsInDevAreListed)
{
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    const std::string link_path = "/dev/ttyTALVEROTEST" + std::to_string(::getpid());
    if (::symlink(pty.slave_path().c_str(), link_path.c_str()) != 0) {
        GTEST_SKIP() << "cannot create links in /dev here (not root)";
    }
    const auto ports = ports::get_serial_ports();
    QTest::mouseClick(c().refresh_btn, Qt::LeftButton);
    ::unlink(link_path.c_str());
    EXPECT_EQ(std::count(ports.begin(), ports.end(), link_path), 1);
    EXPECT_EQ(std::count(ports.begin(), ports.end(), pty.slave_path()), 0);
    // Its tooltip says what it is.
    const int at = c().port_cb->findText(console::to_qt(link_path));
    ASSERT_GE(at, 0);
    EXPECT_EQ(console::from_qt(c().port_cb->itemData(at, Qt::ToolTipRole).toString()),
              link_path + "\nVirtual serial port\nPoints to " + pty.slave_path());
}

TEST_F(Window, ManualEntryOfOnlySpaceSendsNothing)
{
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    connect_to(pty);
    ASSERT_TRUE(log_has("[INFO] Connected to " + pty.slave_path() + " @ 115200"));
    c().manual_entry->setText(QStringLiteral("   \t \u3000 "));
    QTest::mouseClick(c().manual_send_btn, Qt::LeftButton);
    EXPECT_EQ(pty.read(1, 300ms), "");
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_EQ(c().manual_entry->text(), QStringLiteral("   \t \u3000 "));  // the entry keeps its text
}

TEST_F(Window, APastedTwoLineCommandGoesOutAsTypedAndLogsAsOneLine)
{
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    connect_to(pty);
    ASSERT_TRUE(log_has("[INFO] Connected to " + pty.slave_path() + " @ 115200"));
    c().manual_entry->setText(QStringLiteral("AT\r\nAT+CFUN=0\u2028"));
    QTest::mouseClick(c().manual_send_btn, Qt::LeftButton);
    // The wire gets the operator's text: two command lines (the trailing U+2028 is trimmed).
    EXPECT_EQ(pty.read(14), "AT\r\nAT+CFUN=0\r\n");
    pty.write("\r\nOK\r\n");
    ASSERT_TRUE(log_has("[INFO] 'AT\\r\\nAT+CFUN=0' \u2192 OK (attempt 1)"));
    EXPECT_TRUE(contains_line(lines(), "[TX] AT\\r\\nAT+CFUN=0"));
    // Every line of the view has its time stamp and kind.
    const QStringList raw = c().log_text->toPlainText().split(QLatin1Char('\n'));
    const std::regex form(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] \[(INFO|TX|RX|WARN|ERROR)\] .*)");
    for (const QString& line : raw)
        EXPECT_TRUE(std::regex_match(console::from_qt(line), form)) << console::from_qt(line);
}
// Enter in the entry is the Send button pressed: it sends while connected, and does nothing
// while Send is disabled.
TEST_F(Window, EnterInTheEntrySendsAsSendDoesAndNothingWhileDisconnected)
{
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    c().manual_entry->setFocus();
    QTest::keyClicks(c().manual_entry, "AT+CSQ");
    QTest::keyClick(c().manual_entry, Qt::Key_Return);
    test::let_stragglers_arrive(150ms);
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(c().manual_entry->history().isEmpty());

    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    connect_to(pty);
    ASSERT_TRUE(log_has("[INFO] Connected to " + pty.slave_path() + " @ 115200"));
    c().manual_entry->setFocus();
    QTest::keyClick(c().manual_entry, Qt::Key_Return);
    EXPECT_EQ(pty.read(8), "AT+CSQ\r\n");
    pty.write("\r\n+CSQ: 21,99\r\n\r\nOK\r\n");
    ASSERT_TRUE(log_has("[INFO] 'AT+CSQ' \u2192 OK (attempt 1)"));
    EXPECT_EQ(count_lines(lines(), "[TX] AT+CSQ"), 1u);
    EXPECT_EQ(c().manual_entry->text(), QStringLiteral("AT+CSQ"));  // kept, as after Send
    // Keypad Enter too.
    QTest::keyClick(c().manual_entry, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pty.read(8), "AT+CSQ\r\n");
}

// Up and Down walk the commands sent since the window opened, as a shell does: Up the one
// before, Down back toward the newest and past it to what was being typed; a command sent
// twice in a row is there once.
TEST_F(Window, UpAndDownWalkTheCommandsSentWithNoRepeatsInARow)
{
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    connect_to(pty);
    ASSERT_TRUE(log_has("[INFO] Connected to " + pty.slave_path() + " @ 115200"));
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    console::CommandEntry* entry = c().manual_entry;
    entry->setFocus();
    // The module answers every line OK, so that each command goes out in its turn.
    std::atomic<bool> answering{true};
    std::thread module([&] {
        std::string pending;
        while (answering.load()) {
            pending += pty.read(1, 20ms);
            for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                pending.erase(0, end + 2);
                pty.write("\r\nOK\r\n");
            }
        }
    });
    const auto type_and_send = [&](const char* cmd, bool by_button) {
        entry->clear();
        QTest::keyClicks(entry, cmd);
        if (by_button)
            click(c().manual_send_btn);
        else
            QTest::keyClick(entry, Qt::Key_Return);
    };
    type_and_send("AT", false);
    type_and_send("AT+CPIN?", true);
    type_and_send("AT+CPIN?", false);  // again: kept once
    type_and_send("   ", false);       // blank: not sent, not kept
    type_and_send("AT+CSQ", false);
    EXPECT_EQ(entry->history(), (QStringList{"AT", "AT+CPIN?", "AT+CSQ"}));

    // The entry still shows the last command sent; typing over it, then walking.
    entry->setFocus();
    entry->clear();
    QTest::keyClicks(entry, "AT+CG");
    struct Step {
        Qt::Key key;
        const char* shows;
    };
    const Step steps[] = {
        {Qt::Key_Up, "AT+CSQ"},     {Qt::Key_Up, "AT+CPIN?"},
        {Qt::Key_Up, "AT"},         {Qt::Key_Up, "AT"},  // the oldest: no further
        {Qt::Key_Down, "AT+CPIN?"}, {Qt::Key_Down, "AT+CSQ"},
        {Qt::Key_Down, "AT+CG"},  // past the newest: what was being typed
        {Qt::Key_Down, "AT+CG"},
    };
    int i = 0;
    for (const Step& step : steps) {
        QTest::keyClick(entry, step.key);
        EXPECT_EQ(console::from_qt(entry->text()), step.shows) << "step " << i++;
    }

    // Right after a send the entry shows that command: the first Up goes to the one before.
    type_and_send("ATI", false);
    QTest::keyClick(entry, Qt::Key_Up);
    EXPECT_EQ(entry->text(), QStringLiteral("AT+CSQ"));
    QTest::keyClick(entry, Qt::Key_Down);
    EXPECT_EQ(entry->text(), QStringLiteral("ATI"));
    // What went out: every command sent, the repeat included, none of the walking.
    EXPECT_TRUE(log_has("[INFO] 'ATI' \u2192 OK (attempt 1)"));  // the module is joined first
    answering = false;
    module.join();
    EXPECT_EQ(count_lines(lines(), "[TX] AT+CPIN?"), 2u);
    EXPECT_EQ(count_lines(lines(), "[TX] ATI"), 1u);
}

// The prompts of Send HTTP ATs: the URL given last is offered again while the window is
// open, and a URL that may not go into the command is asked for again with the reason and
// the text as typed.
TEST_F(Window, ThePromptsRememberTheLastValueAndAskAgainKeepingARefusedText)
{
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    connect_to(pty);
    ASSERT_TRUE(log_has("[INFO] Connected to " + pty.slave_path() + " @ 115200"));

    const std::string url_label = "Enter full URL (http://...):";
    std::vector<test::PromptSeen> seen;
    // First: a URL with a double quote, refused and asked again with the typed text; then
    // another, and the APN prompt cancelled, so nothing is sent.
    test::answer_prompts_in_turn({"http://a\"b", "http://example.com", std::nullopt}, &seen);
    click(c().http_btn);
    ASSERT_TRUE(wait_until([&] { return seen.size() == 3; }, 5s));
    EXPECT_EQ(seen[0].title, "HTTP URL");
    EXPECT_EQ(seen[0].label, url_label);
    EXPECT_EQ(seen[0].offered, "");
    EXPECT_EQ(seen[1].title, "HTTP URL");
    EXPECT_EQ(seen[1].label, "The URL must not contain a double quote (\").\n\n" + url_label);
    EXPECT_EQ(seen[1].offered, "http://a\"b");
    EXPECT_EQ(seen[2].title, "APN");
    EXPECT_EQ(seen[2].label, "Enter APN:");
    EXPECT_EQ(seen[2].offered, "");

    // Again: the URL given is offered; the APN, cancelled, is not remembered; a cancel of
    // the URL prompt ends it there.
    seen.clear();
    test::answer_prompts_in_turn({std::nullopt}, &seen);
    click(c().http_btn);
    ASSERT_TRUE(wait_until([&] { return seen.size() == 1; }, 5s));
    EXPECT_EQ(seen[0].offered, "http://example.com");
    test::let_stragglers_arrive(150ms);
    EXPECT_EQ(pty.read(1, 200ms), "");  // nothing was sent
    EXPECT_EQ(lines().size(), 1u);      // only the connect line
}
#endif

}  // namespace
