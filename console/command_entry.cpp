#include "console/command_entry.h"

#include <QKeyEvent>

namespace talvero::console {

CommandEntry::CommandEntry(QWidget* parent) : QLineEdit(parent) {}

void CommandEntry::record(const QString& command)
{
    if (history_.isEmpty() || history_.constLast() != command) history_.append(command);
    at_ = history_.size();
    typed_.clear();
}

void CommandEntry::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Up) {
            walk(-1);
            return;
        }
        if (event->key() == Qt::Key_Down) {
            walk(+1);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CommandEntry::walk(int step)
{
    if (at_ == history_.size()) {
        if (step > 0) return;  // nothing newer than what is being typed
        typed_ = text();
        // The entry keeps a command once sent: showing it again would look like no step.
        if (!history_.isEmpty() && typed_ == history_.constLast()) --at_;
    }
    const qsizetype next = at_ + step;
    if (next < 0 || next > history_.size()) return;
    at_ = next;
    setText(at_ == history_.size() ? typed_ : history_.at(at_));
}

}  // namespace talvero::console
