#pragma once
// Answering the window's modal dialogs from a test: the next one as the test says, a prompt
// with a text, the HTTP sequence's two prompts, and every message box while a catcher lives.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// What a prompt showed as it came up: its title, its label and the text it offered.
struct PromptSeen {
    std::string title, label, offered;
};

// Answers the next prompts in turn, one for each answer (nullopt cancels it), and keeps what
// each showed in *seen, which must outlive them. Anything else that comes up first is
// rejected and ends the answers.
void answer_prompts_in_turn(std::vector<std::optional<std::string>> answers, std::vector<PromptSeen>* seen,
                            std::chrono::milliseconds timeout = 10s);

// The HTTP sequence's prompts, one after the other: the URL (its title and label checked),
// then the APN.
void answer_http_prompts(const std::string& url, const std::string& apn);

// What a file dialog showed as it came up: its title, the folder it opened in, whether it
// was Qt's own (not the platform's) and whether it asked for one file that exists.
struct FileDialogSeen {
    std::string title, folder;
    bool qt_own = false, existing_file = false;
};

// Chooses path in the next QFileDialog and accepts it (nullopt: cancels it), keeping what it
// showed in *seen if given (which must outlive it).
void answer_file_dialog(std::optional<std::string> path, FileDialogSeen* seen = nullptr,
                        std::chrono::milliseconds timeout = 10s);

// The HTTPS sequence's prompts: the URL and the APN as answer_http_prompts answers them, then
// the CA certificate's file dialog as answer_file_dialog does.
void answer_https_prompts(const std::string& url, const std::string& apn, std::optional<std::string> ca_path,
                          FileDialogSeen* seen = nullptr);

// What a message box said.
struct BoxSeen {
    std::string title;
    std::string text;
};

// While it lives, closes every message box that comes up (with its OK) and keeps what it
// said, so that a test checks the boxes it expects, and one it does not expect fails the test
// instead of holding it in the box's own event loop. With every_dialog, any other modal
// dialog is rejected too and kept as {its title, "a dialog: <title>"}; without, prompts are
// left to answer_next_prompt.
class MessageBoxes {
public:
    enum class Catch { message_boxes, every_dialog };
    explicit MessageBoxes(Catch what = Catch::message_boxes);
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;

    const std::vector<BoxSeen>& seen() const { return seen_; }
    // The first box, once one has come (the event loop runs meanwhile); nullopt if none did.
    std::optional<BoxSeen> first(std::chrono::milliseconds timeout = 5s) const;
    // The texts seen, one a line ("" when none): for a test's message.
    std::string texts() const;

private:
    QTimer timer_;
    std::vector<BoxSeen> seen_;
};

}  // namespace talvero::test
