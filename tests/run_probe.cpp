// A probe for the shipped program, loaded into it with LD_PRELOAD by CI's check of the
// README's run command (.ci/check-run.sh): once the window is up it checks the port list,
// optionally connects, disconnects and connects again as the operator would (a WARN line
// in the log by then fails it), then closes the window through the window manager's path.
// The program itself is unchanged.
//
// Read by the probe, never by the program:
//   TALVERO_PROBE_PORT      a device that must be in the Serial Port list
//   TALVERO_PROBE_CONNECT   "1": connect to it, disconnect, connect again, before closing
// It prints "talvero-probe: ..." lines on standard error, "talvero-probe: ok" last; on a
// failure it ends the process with status 3.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

void say(const QString& what)
{
    std::fprintf(stderr, "talvero-probe: %s\n", what.toLocal8Bit().constData());
    std::fflush(stderr);
}

[[noreturn]] void fail(const QString& what)
{
    say(QStringLiteral("FAIL ") + what);
    std::_Exit(3);
}

class Probe final : public QObject {
public:
    explicit Probe(QObject* parent) : QObject(parent)
    {
        port_ = qEnvironmentVariable("TALVERO_PROBE_PORT");
        connect_ = qEnvironmentVariable("TALVERO_PROBE_CONNECT") == QLatin1String("1");
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(50);
    }

private:
    template <typename T>
    T* find(QWidget* window, const char* name)
    {
        auto* w = window->findChild<T*>(QString::fromLatin1(name));
        if (!w) fail(QStringLiteral("no control named %1").arg(QString::fromLatin1(name)));
        return w;
    }

    QWidget* main_window()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowTitle() == QLatin1String("SIM7070G Talvero GUI by Ombrelle"))
                return w;
        }
        return nullptr;
    }

    // Clicked from the event loop, so that a box the click opens is seen by the next tick.
    static void click(QAbstractButton* b)
    {
        if (!b->isEnabled()) fail(QStringLiteral("\"%1\" is disabled").arg(b->text()));
        QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
    }

    void tick()
    {
        if (clock_.elapsed() > 30000) fail(QStringLiteral("timed out at step %1").arg(step_));
        if (QWidget* modal = QApplication::activeModalWidget()) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            fail(QStringLiteral("a box came up: %1: %2")
                     .arg(modal->windowTitle(), box ? box->text() : QStringLiteral("?")));
        }
        QWidget* w = main_window();
        if (!w) return;
        const QString status = find<QLabel>(w, "status_bar")->text();
        const QString connected =
            QStringLiteral("Connected to %1 @ %2").arg(port_, find<QComboBox>(w, "baud_cb")->currentText());
        switch (step_) {
        case 0: {
            say(QStringLiteral("window \"%1\" is up, status \"%2\"").arg(w->windowTitle(), status));
            say(QStringLiteral("platform %1").arg(QGuiApplication::platformName()));
            if (w->windowIcon().isNull()) fail(QStringLiteral("the window has no icon"));
            say(QStringLiteral("icon in %1 sizes").arg(w->windowIcon().availableSizes().size()));
            auto* ports = find<QComboBox>(w, "port_cb");
            QStringList names;
            for (int i = 0; i < ports->count(); ++i) names << ports->itemText(i);
            say(QStringLiteral("ports: %1").arg(names.join(QStringLiteral(", "))));
            if (!port_.isEmpty() && !names.contains(port_)) fail(port_ + QStringLiteral(" is not listed"));
            if (connect_) {
                ports->setCurrentText(port_);
                click(find<QAbstractButton>(w, "connect_btn"));
                step_ = 1;
            } else {
                step_ = 4;
            }
            break;
        }
        case 1:
            if (status != connected) break;
            say(QStringLiteral("\"%1\"; disconnecting").arg(status));
            click(find<QAbstractButton>(w, "disconnect_btn"));
            step_ = 2;
            break;
        case 2:
            if (status != QLatin1String("Disconnected")) break;
            say(QStringLiteral("connecting again at once"));
            click(find<QAbstractButton>(w, "connect_btn"));
            step_ = 3;
            break;
        case 3: {
            if (status != connected) break;
            say(QStringLiteral("\"%1\" again").arg(status));
            // The module on the line's far end is no other program on the port.
            const QString log = find<QPlainTextEdit>(w, "log_text")->toPlainText();
            if (log.contains(QLatin1String("] [WARN] ")))
                fail(QStringLiteral("a WARN line in the log:\n") + log);
            step_ = 4;
            break;
        }
        case 4:
            say(QStringLiteral("ok; closing the window"));
            step_ = 5;
            timer_.stop();
            w->close();  // as the window manager asks: the program's close handler runs
            break;
        default: break;
        }
    }

    QString port_;
    bool connect_ = false;
    QTimer timer_;
    QElapsedTimer clock_;
    int step_ = 0;
};

void start_probe()
{
    new Probe(QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_probe)
