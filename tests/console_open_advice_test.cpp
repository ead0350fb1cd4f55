// What the window adds to a failed open: who may use the device and how to join them, and
// which programs hold the port.

#include "console/open_advice.h"

#include <gtest/gtest.h>

using namespace talvero;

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

}  // namespace
