#pragma once
// The waits of tests/support/waits.h with Qt's event loop running between their polls, so
// that a wait in a window test lets the window drain, redraw and answer. Call it once the
// QApplication is made (qt_main.cpp does, and so do the programs with a main of their own).

namespace talvero::test {

void run_events_while_waiting();

}  // namespace talvero::test
