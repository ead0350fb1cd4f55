#pragma once
// Answering the window's modal dialogs from a test: the next one as the test says, or a
// prompt with a text.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <QPointer>
#include <QTimer>

class QWidget;

namespace talvero::test {

using namespace std::chrono_literals;

// Once a modal dialog is up, hands it to answer (which should accept or reject it).
// Returns at once; the answer happens from the event loop. Deleting the returned watcher
// stops waiting.
QPointer<QTimer> answer_next_modal(std::function<void(QWidget*)> answer,
                                   std::chrono::milliseconds timeout = 10s);

// Types text into the next QInputDialog and accepts it (nullopt: cancels it).
void answer_next_prompt(std::optional<std::string> text, std::string* title_seen = nullptr,
                        std::string* label_seen = nullptr, std::chrono::milliseconds timeout = 10s);

}  // namespace talvero::test
