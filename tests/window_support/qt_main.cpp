// GoogleTest main for tests that need a QApplication (run on the offscreen platform).
#include "tests/window_support/events.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    talvero::test::run_events_while_waiting();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
