#include "tests/window_support/modal.h"

#include "console/qt_text.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>

namespace talvero::test {

QPointer<QTimer> answer_next_modal(std::function<void(QWidget*)> answer, std::chrono::milliseconds timeout)
{
    auto* timer = new QTimer(qApp);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer), deadline] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        } else if (std::chrono::steady_clock::now() > deadline) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(5);
    return timer;
}

void answer_next_prompt(std::optional<std::string> text, std::string* title_seen, std::string* label_seen,
                        std::chrono::milliseconds timeout)
{
    answer_next_modal(
        [text, title_seen, label_seen](QWidget* w) {
            auto* dialog = qobject_cast<QInputDialog*>(w);
            if (!dialog) {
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

}  // namespace talvero::test
