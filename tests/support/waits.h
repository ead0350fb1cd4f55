#pragma once
// The tests' waits. Each polls every few milliseconds; in a program with a Qt application
// it runs the event loop between the polls (window_support/events.h sets that up), so that a
// wait in a window test lets the window take what comes, and sleeps otherwise.

#include <chrono>
#include <functional>

namespace talvero::test {

// Polls pred until it holds or timeout passes; whether it held.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

// Lets span pass so that anything still on its way has come: before a test checks that
// nothing more came (a second line from a reader, an answer to a command that must not have
// gone out, a retry after the end), or takes the last of what did. What has not come by then
// is taken as never coming, so span is what the slowest straggler needs, with room to spare.
void let_stragglers_arrive(std::chrono::milliseconds span);

// What runs between the polls of every wait (nullptr: nothing). Set once, before the waits.
void set_between_polls(void (*run)());

}  // namespace talvero::test
