/*
 * Makes the test waits pump Qt events for up to 5 ms between polls, or skip that while no
 * QCoreApplication exists.
 */
#include "tests/window_support/events.h"

#include "tests/support/waits.h"

#include <QCoreApplication>

namespace talvero::test {

void run_events_while_waiting()
{
    set_between_polls([] {
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
}

}  // namespace talvero::test
