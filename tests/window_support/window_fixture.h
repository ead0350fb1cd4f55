#pragma once
// The real window on Qt's offscreen platform, opened and closed the way every window and
// end-to-end test does it: the fixture they all derive from.

#include "app/talvero_app.h"
#include "console/main_window.h"
#include "console/qt_text.h"
#include "tests/support/lines.h"
#include "tests/support/set_up.h"
#include "tests/support/waits.h"
#include "tests/window_support/events.h"
#include "tests/window_support/view.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace talvero::test {

using namespace std::chrono_literals;

class WindowTest : public ::testing::Test {
protected:
    void open_window(Timings timings, console::LogClock clock = console::local_now)
    {
        run_events_while_waiting();  // whichever main the test has
        root = new QWidget;
        guard = root;
        app = std::make_unique<app::TalveroApp>(root, timings, std::move(clock));
        root->show();
    }
    // The application first, then the window, unless the application has closed it.
    void close_window()
    {
        app.reset();
        delete root_if_alive();
        root = nullptr;
    }
    void TearDown() override { close_window(); }

    QWidget* root_if_alive() const { return guard.isNull() ? nullptr : root; }
    const console::Controls& c() const { return app->controls(); }
    std::vector<std::string> lines() const { return log_lines_without_time(c().log_text); }
    bool log_has(const std::string& line) { return log_has(line, log_timeout); }
    bool log_has(const std::string& line, std::chrono::milliseconds timeout)
    {
        return wait_until([&] { return contains_line(lines(), line); }, timeout);
    }
    void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Shows port in the port list (added when the list lacks it) and, if given, the rate.
    void choose_port(const std::string& port, const char* baud = nullptr)
    {
        const QString name = console::to_qt(port);
        if (c().port_cb->findText(name) < 0) c().port_cb->addItem(name);
        c().port_cb->setCurrentText(name);
        if (baud) c().baud_cb->setCurrentText(QString::fromLatin1(baud));
    }

    std::chrono::milliseconds log_timeout = 10s;  // log_has's wait unless given
    QWidget* root = nullptr;
    QPointer<QWidget> guard;
    std::unique_ptr<app::TalveroApp> app;
};

}  // namespace talvero::test
