// End to end through the real window against a simulated module that runs as a process of
// its own, reached by the port name in TALVERO_TEST_PORT: the Windows build runs this under
// Wine against the Linux module through a COM port mapped to its pseudo-terminal
// (.ci/wine-program-test.sh); on Linux, tests/with_module.sh starts the module on a link.
// Only the log view can be checked here; the wire is the module's business.
//
// The module must run with --hang-up-on AT+UNPLUG and --body-size 15 (and replug, its
// default; its app network down, as at power-up, its default too). The tests run
// in this order and share the one module: what an operator does in a session.

#include "app/talvero_app.h"
#include "console/qt_text.h"
#include "ports/port_list.h"
#include "tests/window_support/modal.h"
#include "tests/window_support/window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace talvero;
using namespace std::chrono_literals;
using test::contains_line;
using test::count_lines;
using test::wait_until;

namespace {

const std::string ARROW = "\u2192";

std::string test_port()
{
    const char* p = std::getenv("TALVERO_TEST_PORT");
    return p ? p : "";
}

class ModulePort : public test::WindowTest {
protected:
    void SetUp() override
    {
        port = test_port();
        if (port.empty()) GTEST_SKIP() << "TALVERO_TEST_PORT names no port";
        log_timeout = 20s;
        open_window(Timings{}.scaled(0.2));
    }
    void TearDown() override
    {
        // The log tells what happened; under Wine it is the only record of the session.
        if (HasFailure() && app) {
            for (const auto& l : lines()) std::printf("    log: %s\n", l.c_str());
        }
        close_window();
    }
    std::size_t count_starting(const std::string& prefix)
    {
        const auto l = lines();
        return static_cast<std::size_t>(
            std::count_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }
    bool log_has_start(const std::string& prefix, std::chrono::milliseconds timeout)
    {
        return wait_until([&] { return count_starting(prefix) > 0; }, timeout);
    }
    void connect_to_module()
    {
        choose_port(port, "115200");
        {
            // A refused open shows a box: it is closed, so the test fails instead of waiting.
            const test::MessageBoxes boxes(test::MessageBoxes::Catch::every_dialog);
            click(c().connect_btn);
            ASSERT_EQ(boxes.texts(), "");
        }
        ASSERT_TRUE(log_has("[INFO] Connected to " + port + " @ 115200"));
    }
    void manual(const char* cmd)
    {
        c().manual_entry->setText(QString::fromUtf8(cmd));
        click(c().manual_send_btn);
    }
    void disconnect_and_see_the_reader_stop()
    {
        click(c().disconnect_btn);
        ASSERT_TRUE(log_has("[INFO] Reader thread stopped", 5s));
    }

    std::string port;
};

TEST_F(ModulePort, ThePortIsListed)
{
#if defined(_WIN32)
    const auto ports = ports::get_serial_ports();
    EXPECT_NE(std::find(ports.begin(), ports.end(), port), ports.end()) << "listed: " << ports.size();
    const int at = c().port_cb->findText(console::to_qt(port));
    ASSERT_GE(at, 0);
    const std::string tip = console::from_qt(c().port_cb->itemData(at, Qt::ToolTipRole).toString());
    EXPECT_EQ(tip.rfind(port, 0), 0u) << tip;
    std::printf("its tooltip: %s\n", tip.c_str());
#else
    GTEST_SKIP() << "on Linux the module's link lies outside /dev";
#endif
}

TEST_F(ModulePort, ManualCommand)
{
    connect_to_module();
    manual("AT+CSQ");
    ASSERT_TRUE(log_has("[INFO] 'AT+CSQ' " + ARROW + " OK (attempt 1)"));
    ASSERT_TRUE(log_has("[RX] +CSQ: 15,99"));
    EXPECT_TRUE(contains_line(lines(), "[TX] AT+CSQ"));
    disconnect_and_see_the_reader_stop();
    EXPECT_EQ(console::from_qt(app->status_var()), "Disconnected");
}

TEST_F(ModulePort, BringUp)
{
    connect_to_module();
    test::answer_next_prompt("internet", nullptr, nullptr, 60s);
    click(c().connect_gsm_btn);
    ASSERT_TRUE(log_has("[INFO] 'AT+CGDCONT=1,\"IP\",\"internet\"' " + ARROW + " OK (attempt 1)", 60s));
    const auto l = lines();
    EXPECT_TRUE(contains_line(l, "[INFO] Signal detected (RSSI=15)"));
    EXPECT_TRUE(contains_line(l, "[INFO] APN set to internet"));
    disconnect_and_see_the_reader_stop();
}

TEST_F(ModulePort, HttpSequence)
{
    connect_to_module();
    const std::string url = "http://example.com";
    test::answer_http_prompts(url, "iot.test");
    click(c().http_btn);
    ASSERT_TRUE(log_has("[INFO] HTTP sequence complete.", 120s));
    const auto l = lines();
    EXPECT_TRUE(contains_line(l, "[INFO] PDP context active after 1 tries."));
    // The module is fresh from power-up: its app network is down until the sequence
    // activates it, and the connection waits for the module's report.
    EXPECT_EQ(count_lines(l, "[TX] AT+CNACT?"), 1u);
    EXPECT_TRUE(contains_line(l, "[INFO] 'AT+CNACT=0,1' " + ARROW + " OK (attempt 1)"));
    EXPECT_TRUE(log_has("[RX] +APP PDP: 0,ACTIVE", 5s));
    EXPECT_FALSE(contains_line(l, "[ERROR] Failed to activate the app network."));
    EXPECT_TRUE(contains_line(l, "[INFO] 'AT+SHCONN' " + ARROW + " OK (attempt 1)"));
    EXPECT_EQ(count_lines(l, "[TX] AT+SHCONN"), 1u);
    EXPECT_TRUE(contains_line(l, "[INFO] 'AT+SHREQ=\"" + url + "\",1' " + ARROW + " OK (attempt 1)"));
    EXPECT_EQ(count_lines(l, "[TX] AT+SHDISC"), 2u);
    // The module (run with --body-size 15) refuses a read longer than its body: the first
    // read is refused, and the second is sized to the request's result line.
    EXPECT_EQ(count_lines(l, "[WARN] 'AT+SHREAD=0,2048' " + ARROW + " ERROR (attempt 1)"), 1u);
    EXPECT_TRUE(contains_line(l, "[INFO] 'AT+SHREAD=0,15' " + ARROW + " OK (attempt 1)"));
    EXPECT_LT(test::index_of(l, "[INFO] 'AT+SHREAD=0,15' " + ARROW + " OK (attempt 1)"),
              test::index_of(l, "[INFO] HTTP sequence complete."));
    // The result and the body's header line (RX lines may come after the sequence's last line).
    EXPECT_TRUE(log_has("[RX] +SHREQ: \"GET\",200,15", 5s));
    EXPECT_TRUE(log_has("[RX] +SHREAD: 15", 5s));
    disconnect_and_see_the_reader_stop();
}

TEST_F(ModulePort, UnplugLogsOneReadErrorClosesTheConnectionAndTheModuleComesBack)
{
    connect_to_module();
    manual("AT+UNPLUG");  // the module pulls its own cable
    ASSERT_TRUE(log_has_start("[ERROR] Read error: ", 10s));
    ASSERT_TRUE(log_has("[INFO] Reader thread stopped", 5s));
    // Closed as Disconnect closes it, and said so; the wait for AT+UNPLUG's answer ended with
    // the line.
    ASSERT_TRUE(log_has("[INFO] Disconnected", 5s));
    test::let_stragglers_arrive(500ms);
    EXPECT_EQ(count_starting("[ERROR] Read error: "), 1u);
    EXPECT_EQ(count_lines(lines(), "[INFO] Reader thread stopped"), 1u);
    EXPECT_EQ(count_starting("[WARN] No response for 'AT+UNPLUG'"), 0u);
    EXPECT_EQ(console::from_qt(app->status_var()).rfind("Disconnected: " + port, 0), 0u)
        << console::from_qt(app->status_var());

    // The module comes back (plugged in again, a second later) under the same name. Where the
    // name leads to no device meanwhile (a link the module makes again), the program connects
    // to it by itself; where the system keeps the name (a COM port under Wine), the operator
    // does.
    const std::string reconnected = "[INFO] Reconnected to " + port + " @ 115200";
    ASSERT_TRUE(wait_until(
        [&] {
            if (contains_line(lines(), reconnected)) return true;
            auto opened = serial::open_serial_port(port, 115200);
            if (opened.port) opened.port->close();
            return opened.port != nullptr;
        },
        15s));
#if !defined(_WIN32)
    ASSERT_TRUE(log_has(reconnected, 10s));
#endif
    if (!contains_line(lines(), reconnected)) connect_to_module();
    EXPECT_EQ(console::from_qt(app->status_var()), "Connected to " + port + " @ 115200");
    manual("AT");
    EXPECT_TRUE(log_has("[INFO] 'AT' " + ARROW + " OK (attempt 1)"));
}

}  // namespace
