/*
 * Turns a hover over the log into a tooltip: the filter finds the line under the pointer, and its
 * text is parsed as a received message and then explained, with an empty string at any step
 * meaning no tooltip.
 */
#include "console/answer_tooltip.h"

#include "console/log_format.h"
#include "console/log_line_at.h"
#include "console/qt_text.h"
#include "explain/answer.h"

#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QToolTip>

namespace talvero::console {

QString answer_tooltip(const QString& log_line)
{
    const std::string line = from_qt(log_line);
    const auto msg = rx_message(line);
    if (!msg) return {};
    const auto meaning = explain::explain_answer(*msg);
    return meaning ? to_qt(explain::to_text(*meaning)) : QString();
}

AnswerTooltips::AnswerTooltips(QPlainTextEdit* view) : QObject(view), view_(view)
{
    view->viewport()->installEventFilter(this);
}

bool AnswerTooltips::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the event go on to its usual handling.
    if (event->type() != QEvent::ToolTip || watched != view_->viewport()) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const auto line = line_at(*view_, help->pos());
    const QString tip = line ? answer_tooltip(line->text) : QString();
    // Empty also when no line was found, so the else branch can dereference line.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // Shown until the pointer leaves the row it rests on.
        QToolTip::showText(help->globalPos(), tip, view_->viewport(), line->row);
    }
    return true;
}

}  // namespace talvero::console
