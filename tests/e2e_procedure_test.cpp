// A procedure as the operator steers it, end to end through the real window against the
// simulated module: one at a time, stopped by Stop, Disconnect or a pulled cable, ended by a
// link that cannot be restored or a signal that never comes, its long waits shown in the
// status bar; and a device that comes back under its name connected to again.

#include "app/talvero_app.h"
#include "console/qt_text.h"
#include "tests/window_support/http_fixture.h"
#include "tests/window_support/module_window_fixture.h"
#include "tools/modem/modem_sim.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

using namespace talvero;
using namespace std::chrono_literals;
using test::answer_http_prompts;
using test::ARROW;
using test::contains_line;
using test::count_lines;
using test::index_of;
using test::joined;
using test::wait_until;

namespace {

const std::string URL = "http://example.com";

class Procedure : public test::ModuleWindowTest {
protected:
    // The procedures' buttons and Stop, as they are now.
    void expect_procedure_running(bool running)
    {
        EXPECT_EQ(c().connect_gsm_btn->isEnabled(), !running);
        EXPECT_EQ(c().http_btn->isEnabled(), !running);
        EXPECT_EQ(c().stop_btn->isEnabled(), running);
        EXPECT_TRUE(c().manual_send_btn->isEnabled());  // a command can be typed throughout
    }
    bool procedure_ends()
    {
        return wait_until([&] { return !app->procedure(); }, 30s);
    }
    std::size_t tx_count() { return tx_lines().size(); }
};

TEST_F(Procedure, StopEndsTheSignalPollAtOnceAndNothingMoreGoesOut)
{
    sim::Scenario s;
    s.time_scale = 0.05;
    s.no_signal_polls = 1'000'000;
    TALVERO_SET_UP(start(s, 1.0));  // the poll's own pauses: 2 to 3 s a cycle
    click(c().connect_gsm_btn);
    ASSERT_TRUE(log_has("[WARN] No signal yet (1)... waiting..."));
    expect_procedure_running(true);
    EXPECT_EQ(console::from_qt(c().procedure_label->text()), "Connect GSM");
    click(c().stop_btn);
    ASSERT_TRUE(procedure_ends());
    ASSERT_TRUE(log_has("[INFO] Stopped."));
    const std::size_t sent = wire().size();
    test::let_stragglers_arrive(3s);  // a cycle's pauses: none more comes
    EXPECT_EQ(wire().size(), sent);
    EXPECT_EQ(count_lines(lines(), "[INFO] Stopped."), 1u);
    expect_procedure_running(false);
    EXPECT_EQ(c().procedure_label->text(), QString());
    EXPECT_EQ(app->status_var(),
              QStringLiteral("Connected to %1 @ 115200").arg(console::to_qt(sim->device_path())));
}

TEST_F(Procedure, StopWaitsForTheCommandOnTheWireThenSendsNothingMore)
{
    sim::Scenario s;
    s.overrides.push_back({"AT+CGATT=1", 1500ms, false});
    TALVERO_SET_UP(start(s, 1.0));
    answer_http_prompts(URL, "internet");
    click(c().http_btn);
    ASSERT_TRUE(log_has("[TX] AT+CGATT=1"));
    click(c().stop_btn);
    // The attach's own answer decides it, and then the sequence ends.
    ASSERT_TRUE(procedure_ends());
    const auto l = lines();
    const long decided = index_of(l, "[INFO] 'AT+CGATT=1' " + ARROW + " OK (attempt 1)");
    ASSERT_GE(decided, 0);
    EXPECT_LT(decided, index_of(l, "[INFO] Stopped."));
    test::let_stragglers_arrive(500ms);
    EXPECT_EQ(wire().back(), "AT+CGATT=1");
    EXPECT_EQ(count_lines(lines(), "[INFO] Stopped."), 1u);
}

TEST_F(Procedure, OneProcedureAtATimeAndDisconnectEndsItForGood)
{
    sim::Scenario s;
    s.time_scale = 0.05;
    s.no_signal_polls = 1'000'000;
    TALVERO_SET_UP(start(s, 0.2));
    click(c().connect_gsm_btn);
    ASSERT_TRUE(log_has("[INFO] Checking signal..."));
    // Neither procedure can start beside it: both buttons wait for it to end.
    expect_procedure_running(true);
    click(c().disconnect_btn);
    ASSERT_TRUE(procedure_ends());
    ASSERT_TRUE(log_has("[INFO] Stopped."));
    // A later Connect does not bring it back.
    click(c().connect_btn);
    ASSERT_TRUE(log_has("[INFO] Connected to " + sim->device_path() + " @ 115200"));
    const std::size_t sent = wire().size();
    test::let_stragglers_arrive(2s);
    EXPECT_EQ(wire().size(), sent);
    expect_procedure_running(false);
}

TEST_F(Procedure, ALinkThatCannotBeRestoredEndsTheProcedureThere)
{
    sim::Scenario s;
    s.silent = true;
    TALVERO_SET_UP(start(s, 0.01));  // 50 ms a try: 20 tries and the probes in about 3 s
    click(c().connect_gsm_btn);
    ASSERT_TRUE(log_has("[ERROR] Failed to restore AT link. Check connection.", 60s));
    ASSERT_TRUE(procedure_ends());
    test::let_stragglers_arrive(500ms);
    const auto l = lines();
    // Its next command (ATE0) never goes out, and nothing is said after the failure.
    EXPECT_FALSE(contains_line(l, "[TX] ATE0"));
    EXPECT_EQ(l.back(), "[ERROR] Failed to restore AT link. Check connection.");
    EXPECT_FALSE(contains_line(l, "[INFO] Stopped."));
}

TEST_F(Procedure, TheSignalPollGivesUpAfterItsLimit)
{
    sim::Scenario s;
    s.time_scale = 0.05;
    s.no_signal_polls = 1'000'000;
    TALVERO_SET_UP(start(s, 0.01));  // 120 s: 1.2 s
    click(c().connect_gsm_btn);
    ASSERT_TRUE(procedure_ends());
    const auto l = lines();
    EXPECT_EQ(count_lines(l, "[WARN] No signal after 120 s: the signal poll has ended."), 1u);
    EXPECT_EQ(l.back(), "[WARN] No signal after 120 s: the signal poll has ended.");
    EXPECT_GT(count_lines(l, "[INFO] Signal RSSI: 99"), 1u);
    // Each cycle's warning counts the cycles.
    EXPECT_TRUE(contains_line(l, "[WARN] No signal yet (2)... waiting..."));
}

TEST_F(Procedure, ALongWaitIsShownBesideTheConnectionsStatus)
{
    sim::Scenario s;
    s.overrides.push_back({"AT+CGATT=1", 3000ms, false});
    TALVERO_SET_UP(start(s, 1.0));
    const QString connected =
        QStringLiteral("Connected to %1 @ 115200").arg(console::to_qt(sim->device_path()));
    answer_http_prompts(URL, "internet");
    click(c().http_btn);
    ASSERT_TRUE(wait_until(
        [&] {
            return c().procedure_label->text().startsWith(
                QStringLiteral("Send HTTP ATs: Waiting for AT+CGATT=1: "));
        },
        10s));
    EXPECT_TRUE(c().procedure_label->text().endsWith(QStringLiteral(" of 75 s")))
        << console::from_qt(c().procedure_label->text());
    EXPECT_EQ(c().status_bar->text(), connected);  // the connection stays in view
    EXPECT_TRUE(c().status_bar->isVisible());
    ASSERT_TRUE(log_has("[INFO] HTTP sequence complete.", 60s));
    ASSERT_TRUE(procedure_ends());
    ASSERT_TRUE(wait_until([&] { return c().procedure_label->text().isEmpty(); }, 2s));
    EXPECT_EQ(c().status_bar->text(), connected);
}

// The cable pulled: the module on a link of its own (as /dev/ttyTALVERO0 is), which it takes
// away when its line drops and makes again for the module plugged in a second later.
struct Replug {
    const char* name;
    bool procedure;           // a procedure runs when the cable is pulled
    bool disconnect_between;  // the operator presses Disconnect before the module is back
};

void PrintTo(const Replug& p, std::ostream* os)
{
    *os << p.name;
}

class PulledCable : public Procedure, public ::testing::WithParamInterface<Replug> {
protected:
    void TearDown() override
    {
        close_window();
        if (again) again->stop();
        if (sim) sim->stop();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::unique_ptr<sim::ModemSim> again;
};

TEST_P(PulledCable, IsShownAsWhatItIsAndTheDeviceThatComesBackIsConnectedToAgain)
{
    const Replug& p = GetParam();
    dir = std::filesystem::temp_directory_path() / ("talvero-replug-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string link = (dir / "ttyMODEM").string();
    sim::Scenario s;
    s.time_scale = 0.05;
    s.no_signal_polls = 1'000'000;
    s.hang_up_after = 1500ms;  // as --hang-up-after does
    sim = std::make_unique<sim::ModemSim>(s);
    TALVERO_SET_UP(test::start_or_skip(*sim, link));
    ASSERT_EQ(sim->link_path(), link) << sim->link_error();
    open_window(Timings{}.scaled(0.2));
    choose_port(link, "115200");
    click(c().connect_btn);
    ASSERT_TRUE(log_has("[INFO] Connected to " + link + " @ 115200"));
    if (p.procedure) click(c().connect_gsm_btn);

    ASSERT_TRUE(log_has("[INFO] Disconnected", 10s));
    auto l = lines();
    EXPECT_EQ(std::count_if(l.begin(), l.end(),
                            [](const std::string& x) { return x.rfind("[ERROR] Read error: ", 0) == 0; }),
              1);
    EXPECT_EQ(console::from_qt(app->status_var()), "Disconnected: " + link + " is gone");
    // Connect, for another port; Disconnect, for not waiting for this one.
    EXPECT_TRUE(c().connect_btn->isEnabled());
    EXPECT_TRUE(c().disconnect_btn->isEnabled());
    EXPECT_FALSE(c().manual_send_btn->isEnabled());
    EXPECT_FALSE(c().connect_gsm_btn->isEnabled());
    if (p.procedure) {
        ASSERT_TRUE(procedure_ends());
        EXPECT_TRUE(log_has("[INFO] Stopped.")) << joined(lines());
    }
    if (p.disconnect_between) {
        click(c().disconnect_btn);
        EXPECT_EQ(app->status_var(), QStringLiteral("Disconnected"));
        EXPECT_FALSE(c().disconnect_btn->isEnabled());
    }

    // The module plugged in again, a second later, under the same name.
    sim->stop();
    test::let_stragglers_arrive(1s);
    sim::Scenario fresh = s;
    fresh.hang_up_after = 0ms;
    again = std::make_unique<sim::ModemSim>(fresh);
    TALVERO_SET_UP(test::start_or_skip(*again, link));
    ASSERT_EQ(again->link_path(), link);
    const std::string reconnected = "[INFO] Reconnected to " + link + " @ 115200";
    if (p.disconnect_between) {
        test::let_stragglers_arrive(3s);
        EXPECT_FALSE(contains_line(lines(), reconnected));
        EXPECT_TRUE(c().connect_btn->isEnabled());
        return;
    }
    ASSERT_TRUE(log_has(reconnected, 10s));
    EXPECT_EQ(console::from_qt(app->status_var()), "Connected to " + link + " @ 115200");
    EXPECT_TRUE(c().disconnect_btn->isEnabled());
    // A stopped procedure does not come back with it; a command typed now gets its answer.
    test::let_stragglers_arrive(500ms);
    EXPECT_TRUE(again->record().lines.empty());
    send_by_hand("AT");
    EXPECT_TRUE(log_has("[INFO] 'AT' " + ARROW + " OK (attempt 1)"));
}

INSTANTIATE_TEST_SUITE_P(Table, PulledCable,
                         ::testing::Values(Replug{"idle", false, false},
                                           Replug{"during_a_procedure", true, false},
                                           Replug{"disconnect_before_it_returns", false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
