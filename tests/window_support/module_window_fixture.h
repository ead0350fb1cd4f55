#pragma once
// The real window against the simulated module on a pseudo-terminal: the fixture of the
// end-to-end, replay and fault tests.

#include "tests/support/module.h"
#include "tests/support/set_up.h"
#include "tests/window_support/window_fixture.h"
#include "tools/modem/modem_sim.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace talvero::test {

class ModuleWindowTest : public WindowTest {
protected:
    // Starts the module, or skips the test (no module then) where no pseudo-terminal can be
    // had: run it in TALVERO_SET_UP.
    void start_module(sim::Scenario scenario)
    {
        sim = std::make_unique<sim::ModemSim>(std::move(scenario));
        start_or_skip(*sim);
        if (IsSkipped()) sim.reset();
    }
    // The module, then the window connected to it at 115200; program_scale shortens the
    // program's waits and pauses (the module's own by its time_scale). It may skip or fail
    // the test: run it in TALVERO_SET_UP.
    void start(sim::Scenario scenario, double program_scale)
    {
        TALVERO_SET_UP(start_module(std::move(scenario)));
        open_window(Timings{}.scaled(program_scale));
        choose_port(sim->device_path(), "115200");
        click(c().connect_btn);
        ASSERT_TRUE(log_has("[INFO] Connected to " + sim->device_path() + " @ 115200"));
    }
    // The window first, so that nothing is left talking to a module that is gone.
    void stop()
    {
        close_window();
        if (sim) sim->stop();
    }
    void TearDown() override { stop(); }

    // The command lines the module received, in order.
    std::vector<std::string> wire()
    {
        std::vector<std::string> out;
        for (const auto& l : sim->record().lines) out.push_back(l.text);
        return out;
    }
    // The commands the log shows sent.
    std::vector<std::string> tx_lines()
    {
        std::vector<std::string> out;
        for (const auto& l : lines()) {
            if (l.rfind("[TX] ", 0) == 0) out.push_back(l.substr(5));
        }
        return out;
    }
    // Typed into the command entry and sent with its button.
    void send_by_hand(const std::string& cmd)
    {
        c().manual_entry->setText(console::to_qt(cmd));
        click(c().manual_send_btn);
    }

    std::unique_ptr<sim::ModemSim> sim;
};

}  // namespace talvero::test
