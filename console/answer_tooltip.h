#pragma once
// The log view's tooltips: resting the pointer on an RX line that holds an answer of the module
// shows what the answer means (explain/); any other line shows none. The log itself, its text,
// copy and accessible text, stays as it is.

#include <QObject>
#include <QString>

class QEvent;
class QPlainTextEdit;

namespace talvero::console {

// What a log line means, as a tooltip's text; empty for a line that is not an RX line holding an
// answer that explain/ knows.
QString answer_tooltip(const QString& log_line);

// Answers the tooltip requests of view's viewport with answer_tooltip of the line under the
// pointer. A child of view.
class AnswerTooltips final : public QObject {
public:
    explicit AnswerTooltips(QPlainTextEdit* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* view_;
};

}  // namespace talvero::console
