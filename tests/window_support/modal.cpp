/*
 * Answers modal dialogs by polling: a 5 ms QTimer looks at QApplication::activeModalWidget() and
 * hands what it finds to a callback, from within whatever event loop the dialog is running. The
 * answer functions build on answer_next_modal, which serves one dialog per call, so a sequence is
 * handled by arming the next watcher inside the current answer, just before that dialog is closed.
 * MessageBoxes instead keeps its timer running for as long as it lives. Arm an answer before the
 * action that opens the dialog, since that action may not return until the dialog is closed.
 */
#include "tests/window_support/modal.h"

#include "console/qt_text.h"
#include "tests/support/waits.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace talvero::test {

// The timer is a child of qApp, so the application must exist first. The QPointer goes null once
// the timer is deleted, whether by itself or by the caller.
QPointer<QTimer> answer_next_modal(std::function<void(QWidget*)> answer, std::chrono::milliseconds timeout)
{
    auto* timer = new QTimer(qApp);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer), deadline] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the answer runs, because an answer that enters an event loop would
            // otherwise let this timer fire again. It is deleteLater and not delete because this
            // lambda belongs to the timer and is still running.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        } else if (std::chrono::steady_clock::now() > deadline) {
            // Running out of time is not reported here: the watcher goes away and answer is never
            // called.
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(5);
    return timer;
}

// The callback runs after this function has returned, so title_seen and label_seen must outlive
// the dialog. They are written only if the dialog is a QInputDialog.
void answer_next_prompt(std::optional<std::string> text, std::string* title_seen, std::string* label_seen,
                        std::chrono::milliseconds timeout)
{
    answer_next_modal(
        [text, title_seen, label_seen](QWidget* w) {
            auto* dialog = qobject_cast<QInputDialog*>(w);
            if (!dialog) {
                // Rejecting the wrong dialog ends its event loop, so the test can go on; the text
                // is then used up without being typed.
                if (auto* other = qobject_cast<QDialog*>(w)) other->reject();
                return;
            }
            if (title_seen) *title_seen = console::from_qt(dialog->windowTitle());
            if (label_seen) *label_seen = console::from_qt(dialog->labelText());
            if (text) {
                dialog->setTextValue(console::to_qt(*text));
                dialog->accept();
            } else {
                dialog->reject();
            }
        },
        timeout);
}

void answer_prompts_in_turn(std::vector<std::optional<std::string>> answers, std::vector<PromptSeen>* seen,
                            std::chrono::milliseconds timeout)
{
    // Ends the recursion below: with no answer left, no further watcher is armed. Each prompt gets
    // the full timeout afresh.
    if (answers.empty()) return;
    answer_next_modal(
        [answers = std::move(answers), seen, timeout](QWidget* w) mutable {
            auto* dialog = qobject_cast<QInputDialog*>(w);
            if (!dialog) {
                ADD_FAILURE() << "a dialog other than a prompt: " << console::from_qt(w->windowTitle());
                if (auto* other = qobject_cast<QDialog*>(w)) other->reject();
                return;
            }
            // Read before setTextValue below, which would replace the offered text.
            seen->push_back({console::from_qt(dialog->windowTitle()), console::from_qt(dialog->labelText()),
                             console::from_qt(dialog->textValue())});
            // A copy, because the erase and the move that follow would leave a reference to the
            // front element dangling.
            const std::optional<std::string> answer = answers.front();
            answers.erase(answers.begin());
            // The next prompt may come as soon as this one is answered.
            answer_prompts_in_turn(std::move(answers), seen, timeout);
            if (answer) {
                dialog->setTextValue(console::to_qt(*answer));
                dialog->accept();
            } else {
                dialog->reject();
            }
        },
        timeout);
}

void answer_http_prompts(const std::string& url, const std::string& apn)
{
    // The two prompts come one after the other; answer the second once the first is done.
    answer_next_modal([url, apn](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(console::from_qt(d->windowTitle()), "HTTP URL");
        EXPECT_EQ(console::from_qt(d->labelText()), "Enter full URL (http://...):");
        d->setTextValue(console::to_qt(url));
        // Armed before accept, so the watcher is in place however soon the APN prompt follows. It
        // can fire only from the event loop, and by then accept has hidden this dialog, so the URL
        // prompt is not taken for the next one.
        answer_next_prompt(apn);
        d->accept();
    });
}

void answer_file_dialog(std::optional<std::string> path, FileDialogSeen* seen,
                        std::chrono::milliseconds timeout)
{
    answer_next_modal(
        [path, seen](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog) {
                ADD_FAILURE() << "a dialog other than a file dialog: " << console::from_qt(w->windowTitle());
                if (auto* other = qobject_cast<QDialog*>(w)) other->reject();
                return;
            }
            // Taken before the dialog is touched, since selectFile can change the folder it shows.
            if (seen) {
                seen->title = console::from_qt(dialog->windowTitle());
                seen->folder = console::from_qt(dialog->directory().absolutePath());
                seen->qt_own = dialog->testOption(QFileDialog::DontUseNativeDialog);
                seen->existing_file = dialog->fileMode() == QFileDialog::ExistingFile &&
                                      dialog->acceptMode() == QFileDialog::AcceptOpen;
            }
            if (!path) {
                dialog->reject();
                return;
            }
            dialog->selectFile(console::to_qt(*path));
            // QFileDialog declares accept as protected, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        },
        timeout);
}

void answer_https_prompts(const std::string& url, const std::string& apn, std::optional<std::string> ca_path,
                          FileDialogSeen* seen)
{
    // Three watchers, each armed by the answer before it: URL, APN, then the file dialog. The
    // captures are copies because the inner lambdas run long after this call has returned; seen is
    // a plain pointer and must still be valid then.
    answer_next_modal([url, apn, ca_path, seen](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(console::from_qt(d->windowTitle()), "HTTP URL");
        EXPECT_EQ(console::from_qt(d->labelText()), "Enter full URL (http://...):");
        d->setTextValue(console::to_qt(url));
        // The file dialog comes once the APN prompt is answered.
        answer_next_modal([apn, ca_path, seen](QWidget* w2) {
            auto* a = qobject_cast<QInputDialog*>(w2);
            ASSERT_TRUE(a);
            EXPECT_EQ(console::from_qt(a->windowTitle()), "APN");
            a->setTextValue(console::to_qt(apn));
            answer_file_dialog(ca_path, seen);
            a->accept();
        });
        d->accept();
    });
}

MessageBoxes::MessageBoxes(Catch what)
{
    // The lambda holds this, so the object must stay where it is. The connection ends with timer_,
    // which is a member. Each tick deals with one dialog at most, so stacked boxes are closed one
    // by one, the active one first.
    QObject::connect(&timer_, &QTimer::timeout, [this, what] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen_.push_back({console::from_qt(box->windowTitle()), console::from_qt(box->text())});
            box->accept();
        } else if (what == Catch::every_dialog) {
            const std::string title = console::from_qt(modal->windowTitle());
            seen_.push_back({title, "a dialog: " + title});
            // A modal widget that is not a QDialog has no reject, so it is closed instead.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    });
    timer_.start(5);
}

std::optional<BoxSeen> MessageBoxes::first(std::chrono::milliseconds timeout) const
{
    // The timer fires only if the wait runs the event loop, which run_events_while_waiting
    // arranges. Nothing is removed from seen_, so a second call returns the same box at once.
    if (!wait_until([this] { return !seen_.empty(); }, timeout)) return std::nullopt;
    return seen_.front();
}

std::string MessageBoxes::texts() const
{
    std::string out;
    for (const BoxSeen& b : seen_) {
        if (!out.empty()) out += '\n';
        out += b.text;
    }
    return out;
}

}  // namespace talvero::test
