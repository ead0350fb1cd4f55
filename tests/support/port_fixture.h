#pragma once
// A serial port opened the program's way (serial::open_serial_port) on a pseudo-terminal
// whose far end the test plays: the fixture of the serial backend's tests.

#if !defined(_WIN32)

#include "serial/serial_port.h"
#include "tests/support/pty.h"
#include "tests/support/set_up.h"

#include <gtest/gtest.h>

#include <memory>

namespace talvero::test {

class PortOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        TALVERO_SET_UP(require(pty));
        auto opened = serial::open_serial_port(pty.slave_path(), 115200);
        ASSERT_TRUE(opened.port) << opened.error;
        port = opened.port;
    }
    Pty pty;
    std::shared_ptr<serial::SerialPort> port;
};

}  // namespace talvero::test

#endif
