#pragma once
// The tests' waits. Each polls every few milliseconds; in a program with a Qt application
// it runs the event loop between the polls (window_support/events.h sets that up), so that a
// wait in a window test lets the window take what comes, and sleeps otherwise.

#include <chrono>
#include <functional>

namespace talvero::test {

// Polls pred until it holds or timeout passes; whether it held.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

// What runs between the polls of every wait (nullptr: nothing). Set once, before the waits.
void set_between_polls(void (*run)());

}  // namespace talvero::test
