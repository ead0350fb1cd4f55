// What the port list says about each port: the sysfs reading against a small fake sysfs
// tree (tests/data/sysfs), the SIMCom module's port roles, and the tooltip text.

#include "console/port_tooltip.h"
#include "ports/simcom_roles.h"
#include "ports/sysfs.h"

#include <gtest/gtest.h>

#include <optional>

using namespace talvero;

namespace {

const std::string kSys = TALVERO_TEST_DATA "/sysfs";

// The role as the tooltip names it ("function not known" for a SIMCom port whose function
// cannot be told), or "" for another vendor's port.
std::string role_words(const ports::PortInfo& p)
{
    const char* words = console::simcom_role_words(ports::simcom_port_role(p));
    return words ? words : "";
}

struct SysfsCase {
    const char* tty;
    std::optional<int> interface;
    std::optional<std::uint16_t> vendor, product;
    const char* description;
    const char* role;  // the SIMCom module port line, or "" for none
};

class FromSysfs : public ::testing::TestWithParam<SysfsCase> {};

TEST_P(FromSysfs, ReadsTheUsbInterfaceAndDevice)
{
    const SysfsCase& c = GetParam();
    ports::PortInfo p;
    p.name = std::string("/dev/") + c.tty;
    ports::add_sysfs_details(p, c.tty, kSys);
    EXPECT_EQ(p.interface_number, c.interface);
    EXPECT_EQ(p.vendor_id, c.vendor);
    EXPECT_EQ(p.product_id, c.product);
    EXPECT_EQ(p.description, c.description);
    EXPECT_EQ(role_words(p), c.role);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, FromSysfs,
    ::testing::Values(
        // A SIM7080 in its default composition: four serial interfaces, one of them for AT.
        SysfsCase{"ttyUSB0", 0, 0x1e0e, 0x9205, "SimTech SIM7080", "Diagnostics"},
        SysfsCase{"ttyUSB1", 1, 0x1e0e, 0x9205, "SimTech SIM7080", "GNSS (NMEA)"},
        SysfsCase{"ttyUSB2", 2, 0x1e0e, 0x9205, "SimTech SIM7080", "AT commands (the port for this program)"},
        SysfsCase{"ttyUSB3", 3, 0x1e0e, 0x9205, "SimTech SIM7080", "AT commands and PPP data"},
        SysfsCase{"ttyUSB4", 0, 0x0403, 0x6001, "FT232R USB UART", ""},  // FTDI adapter
        SysfsCase{"ttyACM0", 0, 0x2341, 0x0043, "Arduino Uno",
                  ""},  // CDC-ACM: the tty's device is the interface
        SysfsCase{"ttyS0", std::nullopt, std::nullopt, std::nullopt, "", ""},   // built-in UART: not on USB
        SysfsCase{"pts/3", std::nullopt, std::nullopt, std::nullopt, "", ""}),  // a pty has no such entry
    [](const auto& param_info) {
        std::string n = param_info.param.tty;
        for (char& ch : n)
            if (ch == '/') ch = '_';
        return n;
    });

TEST(PortDetails, WhatThePlatformSaidIsKeptAndSysfsFillsOnlyTheGaps)
{
    ports::PortInfo p;
    p.name = "/dev/ttyUSB2";
    p.description = "SIMCOM_SIM7080";  // as udev named it
    p.manufacturer = "SimTech";
    ports::add_sysfs_details(p, "ttyUSB2", kSys);
    EXPECT_EQ(p.description, "SIMCOM_SIM7080");
    EXPECT_EQ(p.manufacturer, "SimTech");
    EXPECT_EQ(p.serial_number, "1234567890ABCDEF");
    EXPECT_EQ(p.interface_number, 2);
}

TEST(PortDetails, TooltipOfTheModulesAtPort)
{
    ports::PortInfo p;
    p.name = "/dev/ttyUSB2";
    ports::add_sysfs_details(p, "ttyUSB2", kSys);
    EXPECT_EQ(console::port_tooltip(p), "/dev/ttyUSB2\n"
                                        "SimTech SIM7080\n"
                                        "Manufacturer: SimTech, Incorporated\n"
                                        "USB id: 1e0e:9205\n"
                                        "USB interface: 2\n"
                                        "Serial number: 1234567890ABCDEF\n"
                                        "SIMCom module port: AT commands (the port for this program)");
}

TEST(PortDetails, TooltipsOfOtherPorts)
{
    ports::PortInfo uart;
    uart.name = "/dev/ttyS0";
    EXPECT_EQ(console::port_tooltip(uart), "/dev/ttyS0");

    ports::PortInfo sim;
    sim.name = "/dev/ttyTALVERO0";
    sim.description = "Virtual serial port";
    sim.target = "/dev/pts/3";
    EXPECT_EQ(console::port_tooltip(sim), "/dev/ttyTALVERO0\nVirtual serial port\nPoints to /dev/pts/3");

    // A SIMCom composition this program does not know.
    ports::PortInfo odd;
    odd.name = "/dev/ttyUSB7";
    odd.vendor_id = 0x1e0e;
    odd.product_id = 0x9999;
    odd.interface_number = 2;
    EXPECT_EQ(console::port_tooltip(odd),
              "/dev/ttyUSB7\nUSB id: 1e0e:9999\nUSB interface: 2\nSIMCom module port: function not known");
}

TEST(PortDetails, WindowsDriverNamesTellTheRoleWhereTheInterfaceDoesNot)
{
    struct Case {
        const char* friendly;
        std::optional<int> interface;
        const char* role;
    };
    const Case cases[] = {
        {"SimTech HS-USB AT Port 9001", std::nullopt, "AT commands (the port for this program)"},
        {"SimTech HS-USB NMEA 9001", std::nullopt, "GNSS (NMEA)"},
        {"SimTech HS-USB Diagnostics 9001", std::nullopt, "Diagnostics"},
        {"SimTech HS-USB Modem 9001", std::nullopt, "AT commands and PPP data"},
        // The interface number, where known, decides.
        {"SimTech HS-USB NMEA 9001", 2, "AT commands (the port for this program)"},
        {"USB Serial Device", std::nullopt, "function not known"},
    };
    for (const Case& c : cases) {
        ports::PortInfo p;
        p.name = "COM5";
        p.description = c.friendly;
        p.vendor_id = 0x1e0e;
        p.product_id = 0x9001;
        p.interface_number = c.interface;
        EXPECT_EQ(role_words(p), c.role) << c.friendly;
    }
    // Another vendor's port is never given a SIMCom role.
    ports::PortInfo other;
    other.description = "Generic AT Port";
    other.vendor_id = 0x2c7c;
    EXPECT_EQ(role_words(other), "");
}

// Every interface of the three layouts, as ModemManager's SimTech port rules give them
// (src/plugins/simtech/77-mm-simtech-port-types.rules, from SimTech's Windows .inf files):
// QCDM is the diagnostics port, GPS the NMEA one, AT_PRIMARY the AT port, AT_PPP the one for
// PPP data. 9001's interface 3 is AT_SECONDARY there, the port SimTech's Windows driver
// names "Modem". An interface the rules ignore or do not list has no function here.
TEST(PortDetails, EveryInterfaceOfEachSimcomLayout)
{
    constexpr const char* kDiag = "Diagnostics";
    constexpr const char* kGnss = "GNSS (NMEA)";
    constexpr const char* kAt = "AT commands (the port for this program)";
    constexpr const char* kPpp = "AT commands and PPP data";
    constexpr const char* kAudio = "Audio";
    constexpr const char* kNone = "function not known";
    struct Case {
        std::uint16_t product;
        int interface;
        const char* role;
    };
    const Case cases[] = {
        // SIM7000, SIM7100, SIM7600
        {0x9001, 0, kDiag},
        {0x9001, 1, kGnss},
        {0x9001, 2, kAt},
        {0x9001, 3, kPpp},
        {0x9001, 4, kAudio},
        {0x9001, 5, kNone},
        // SIM7070, SIM7080, SIM7090: the default layout
        {0x9205, 0, kDiag},
        {0x9205, 1, kGnss},
        {0x9205, 2, kAt},
        {0x9205, 3, kPpp},
        {0x9205, 4, kNone},
        {0x9205, 5, kNone},
        // SIM7070, SIM7080, SIM7090: the second layout, interfaces 3 and 4 ignored
        {0x9206, 0, kDiag},
        {0x9206, 1, kGnss},
        {0x9206, 2, kAt},
        {0x9206, 3, kNone},
        {0x9206, 4, kNone},
        {0x9206, 5, kPpp},
        {0x9206, 6, kNone},
    };
    for (const Case& c : cases) {
        ports::PortInfo p;
        p.name = "/dev/ttyUSB9";
        p.vendor_id = ports::kSimcomVendorId;
        p.product_id = c.product;
        p.interface_number = c.interface;
        EXPECT_EQ(role_words(p), c.role) << std::hex << c.product << std::dec << " interface " << c.interface;
    }
}

}  // namespace
