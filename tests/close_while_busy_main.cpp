// Helper for e2e_fault_test: the program as app/main.cpp runs it, driven from inside. It
// connects to the device given on the command line, starts a bring-up and a manual command,
// has the window closed while both wait (the command for its answer, the bring-up for its
// turn on the line behind it), and ends
// with std::_Exit after the event loop. It prints "key value" lines for the test:
//   close_begin_ns, close_end_ns, exec_returned_ns   steady-clock times (CLOCK_MONOTONIC)
//   lines_at_close, lines_at_destroy                 the log view's line count
//   late_changes                                     edits of the view once its log was closed
//   rc                                               what exec() returned

#include "app/talvero_app.h"
#include "console/qt_text.h"
#include "tests/support/lines.h"
#include "tests/support/waits.h"
#include "tests/window_support/events.h"
#include "tests/window_support/view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;
using talvero::test::contains_line;

namespace {

long long now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void report(const char* key, long long value)
{
    std::printf("%s %lld\n", key, value);
    std::fflush(stdout);
}

// Sees the close request before the application's own handler does.
class CloseWatch final : public QObject {
public:
    CloseWatch(QWidget* window, const QTextDocument* doc) : doc_(doc) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            report("close_begin_ns", now_ns());
            report("lines_at_close", static_cast<long long>(talvero::test::view_line_count(doc_)));
            // Runs once the handler that this event reaches next has returned.
            QTimer::singleShot(0, [] { report("close_end_ns", now_ns()); });
        }
        return false;
    }

private:
    const QTextDocument* doc_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DEVICE\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    talvero::test::run_events_while_waiting();
    QApplication::setQuitOnLastWindowClosed(false);

    auto* root = new QWidget;
    auto* app = new talvero::app::TalveroApp(root);  // never destroyed, as in the program
    QObject::connect(root, &QObject::destroyed, &qapp, &QCoreApplication::quit);
    root->show();
    const auto& c = app->controls();
    QTextDocument* doc = c.log_text->document();

    auto lines = static_cast<long long>(talvero::test::view_line_count(doc));
    int late = 0;
    auto core = app->core();
    // A line may join the last block, so any change may add one; this log stays short.
    QObject::connect(doc, &QTextDocument::contentsChange, [&lines, &late, core, doc](int, int, int) {
        lines = static_cast<long long>(talvero::test::view_line_count(doc));
        if (core->log.closed()) ++late;
    });
    QObject::connect(root, &QObject::destroyed, [&] {
        report("lines_at_destroy", lines);
        report("late_changes", late);
    });

    auto log_has = [&](const std::string& line, std::chrono::milliseconds timeout) {
        return talvero::test::wait_until(
            [&] { return contains_line(talvero::test::log_lines_without_time(c.log_text), line); }, timeout);
    };
    auto step = [&](const char* name, const std::string& line, std::chrono::milliseconds timeout) {
        if (!log_has(line, timeout)) {
            std::printf("stuck %s (waiting for %s)\n", name, line.c_str());
            std::fflush(stdout);
            std::_Exit(3);
        }
        std::printf("step %s\n", name);
        std::fflush(stdout);
    };
    auto click = [](QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); };

    const QString device = QString::fromLocal8Bit(argv[1]);
    c.port_cb->addItem(device);
    c.port_cb->setCurrentText(device);
    c.baud_cb->setCurrentText(QStringLiteral("115200"));
    click(c.connect_btn);
    step("connected", "[INFO] Connected to " + talvero::console::from_qt(device) + " @ 115200", 10s);

    click(c.connect_gsm_btn);
    step("bring-up polling the signal", "[INFO] Signal RSSI: 99", 60s);

    // Sent between two of the poll's cycles; the poll then waits for its turn.
    c.manual_entry->setText(QStringLiteral("AT+SILENT"));
    click(c.manual_send_btn);
    step("manual command waiting", "[TX] AT+SILENT", 10s);
    talvero::test::wait_until([] { return false; }, 200ms);  // both settle into their waits

    new CloseWatch(root, doc);
    // As the window manager's close button does: a close event through the event loop.
    QCoreApplication::postEvent(root, new QCloseEvent);
    const int rc = QApplication::exec();
    report("exec_returned_ns", now_ns());
    report("rc", rc);
    std::fflush(nullptr);
    std::_Exit(rc);
}
