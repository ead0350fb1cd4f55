// What the window adds to a failed open: who may use the device and how to join them, and
// which programs hold the port; from tables of facts, and from the facts of a real refused
// open of a pseudo-terminal.

#include "console/open_advice.h"
#include "tests/support/port_fixture.h"
#include "tests/support/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

using namespace talvero;
using test::running_as_root;

namespace {

TEST(OpenAdvice, PermissionTextFollowsTheDevicesGroup)
{
    struct Case {
        serial::AccessFacts facts;
        const char* expected;
    };
    const Case cases[] = {
        {{"root", "dialout", 0660, false, false},
         "\n\nYour user is not in the group \"dialout\" that may use this device. Join it with "
         "\"sudo usermod -aG dialout $USER\", then log out and back in for it to take effect."},
        {{"root", "dialout", 0660, false, true},
         "\n\nYour user is in the group \"dialout\" that may use this device, but this session "
         "began before it joined: log out and back in (or restart) for it to take effect."},
        // The group is already ours: something else refused it, and guessing would mislead.
        {{"root", "dialout", 0660, true, true}, ""},
        // A pseudo-terminal made by root: its group may write but not read.
        {{"root", "tty", 0620, false, false},
         "\n\nThe device belongs to \"root\", and its group \"tty\" may not use it "
         "(permissions 0620): only that user can open it."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console::permission_advice(c.facts), c.expected) << c.facts.group << " " << c.facts.mode;
    }
}

TEST(OpenAdvice, BusyTextNamesEveryHolderItCanSee)
{
    EXPECT_EQ(console::busy_advice({{812, "ModemManager"}}),
              "\n\nThe port is held by ModemManager (pid 812). Close it, then press Connect again.");
    EXPECT_EQ(console::busy_advice({{812, "ModemManager"}, {900, "minicom"}}),
              "\n\nThe port is held by ModemManager (pid 812), minicom (pid 900). Close them, then "
              "press Connect again.");
    EXPECT_NE(console::busy_advice({}).find("another user"), std::string::npos);
}

// The serial backend's facts of a refused open, on a real device, and the advice they give.
class SerialPosix : public test::PortOnPty {};

TEST_F(SerialPosix, ASecondOpenWhileConnectedIsRefusedAndNamesTheHolder)
{
    if (running_as_root()) GTEST_SKIP() << "root is exempt from exclusive access";
    auto second = serial::open_serial_port(pty.slave_path(), 115200);
    ASSERT_FALSE(second.port);
    EXPECT_EQ(second.error, "Could not open " + pty.slave_path() + ": Device or resource busy");
    EXPECT_EQ(second.failure.kind, serial::OpenFailure::Kind::busy);
    // This very process holds it, and the window's advice names it.
    const std::string advice = console::open_failure_advice(second.failure);
    EXPECT_NE(advice.find("(pid " + std::to_string(::getpid()) + ")"), std::string::npos) << advice;
    EXPECT_NE(advice.find("Close it, then press Connect again."), std::string::npos) << advice;
}

TEST_F(SerialPosix, PermissionDeniedSaysWhoMayOpenTheDevice)
{
    if (running_as_root()) GTEST_SKIP() << "root is exempt from file permissions";
    port->close();
    ASSERT_EQ(::chmod(pty.slave_path().c_str(), 0), 0);
    auto denied = serial::open_serial_port(pty.slave_path(), 115200);
    ::chmod(pty.slave_path().c_str(), 0620);
    ASSERT_FALSE(denied.port);
    EXPECT_EQ(denied.error, "Could not open " + pty.slave_path() + ": Permission denied");
    ASSERT_EQ(denied.failure.kind, serial::OpenFailure::Kind::access_denied);
    const std::string advice = console::open_failure_advice(denied.failure);
    EXPECT_EQ(advice.rfind("\n\n", 0), 0u) << advice;
    EXPECT_NE(advice.find("(permissions 0000)"), std::string::npos) << advice;
}

}  // namespace
