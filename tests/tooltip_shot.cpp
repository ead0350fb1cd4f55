// Makes the README's picture of an answer's tooltip (docs/make-tooltip-png.sh runs it on Xvfb,
// platform xcb): the real window against the simulated module on a pseudo-terminal, a few
// commands sent by hand, then the pointer moved onto the +CSQ line and left there until its
// tooltip shows, as an operator's would. The picture is the screen's, since the tooltip is a
// window of its own beside the program's.
//   talvero_tooltip_shot OUT.png

#include "app/talvero_app.h"
#include "console/qt_text.h"
#include "tests/support/waits.h"
#include "tests/window_support/events.h"
#include "tools/modem/modem_sim.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>
#include <QWidget>

#include <cstdio>

using namespace talvero;
using namespace std::chrono_literals;

namespace {

int fail(const char* what)
{
    std::fprintf(stderr, "tooltip_shot: %s\n", what);
    return 1;
}

// The document position of the middle of the log line ending with `tail`; -1 if none does.
int middle_of_line(const QPlainTextEdit* view, const QString& tail)
{
    for (QTextBlock b = view->document()->firstBlock(); b.isValid(); b = b.next()) {
        int from = 0;
        for (const QString& line : b.text().split(QChar::LineSeparator)) {
            if (line.endsWith(tail)) return b.position() + from + static_cast<int>(line.size()) * 3 / 4;
            from += static_cast<int>(line.size()) + 1;
        }
    }
    return -1;
}

QWidget* visible_tooltip()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowType() == Qt::ToolTip && w->isVisible()) return w;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    talvero::test::run_events_while_waiting();
    if (argc != 2) return fail("usage: talvero_tooltip_shot OUT.png");

    sim::Scenario scenario;
    scenario.rssi = 21;
    sim::ModemSim module(scenario);
    module.start();  // no link in /dev: the port is the pseudo-terminal itself

    QWidget root;
    app::TalveroApp app(&root);
    const console::Controls& c = app.controls();
    root.move(40, 40);
    root.show();
    root.activateWindow();  // tooltips come only to the active window
    if (!test::wait_until([&] { return root.isActiveWindow(); }, 10s))
        return fail("the window is not active");

    c.port_cb->addItem(console::to_qt(module.device_path()));
    c.port_cb->setCurrentIndex(c.port_cb->count() - 1);
    c.baud_cb->setCurrentText(QStringLiteral("115200"));
    QTest::mouseClick(c.connect_btn, Qt::LeftButton);
    auto logged = [&](const QString& text) {
        return test::wait_until([&] { return c.log_text->toPlainText().contains(text); }, 10s);
    };
    if (!logged(QStringLiteral("[INFO] Connected to"))) return fail("no connection");
    for (const char* cmd : {"ATE0", "AT+CPIN?", "AT+CSQ", "AT+CEREG?", "AT+CGATT?"}) {
        c.manual_entry->setText(QString::fromLatin1(cmd));
        QTest::mouseClick(c.manual_send_btn, Qt::LeftButton);
        if (!logged(QStringLiteral("'%1' \u2192 OK").arg(QString::fromLatin1(cmd)))) return fail(cmd);
    }
    if (!logged(QStringLiteral("[RX] +CGATT: 1"))) return fail("no +CGATT line");

    // The pointer onto the +CSQ line, where it rests: Qt's own wake-up brings the tooltip.
    QTextCursor csq(c.log_text->document());
    const int at = middle_of_line(c.log_text, QStringLiteral("[RX] +CSQ: 21,99"));
    if (at < 0) return fail("no +CSQ line");
    csq.setPosition(at);
    const QPoint target = c.log_text->viewport()->mapToGlobal(c.log_text->cursorRect(csq).center());
    QCursor::setPos(target - QPoint(20, 0));
    QTest::qWait(100);
    QCursor::setPos(target);
    if (!test::wait_until([] { return visible_tooltip() != nullptr; }, 10s)) return fail("no tooltip showed");
    QTest::qWait(500);  // drawn

    QWidget* tip = visible_tooltip();
    if (!tip) return fail("the tooltip went away");
    QRect area = root.frameGeometry().united(tip->frameGeometry()).adjusted(-8, -8, 8, 8);
    area &= root.screen()->geometry();
    const QPixmap shot = root.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) return fail("cannot grab or save");
    std::printf("tooltip:\n%s\n", qPrintable(QToolTip::text()));
    app.disconnect();
    return 0;
}
