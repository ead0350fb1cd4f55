#pragma once
// The Manual AT entry: a line edit that remembers the commands sent since the window
// opened, walked with Up and Down as a shell walks its history. Up gives the command before
// the one shown, Down goes back toward the newest and, past it, to the text that was being
// typed when the walk began. A command sent twice in a row is kept once. Nothing of it is
// stored anywhere once the window closes.

#include <QLineEdit>
#include <QString>
#include <QStringList>

namespace talvero::console {

class CommandEntry final : public QLineEdit {
public:
    explicit CommandEntry(QWidget* parent = nullptr);

    // A command was sent as the entry shows it: the newest of the history, unless it is the
    // newest already. Ends a walk.
    void record(const QString& command);

    // Oldest first.
    const QStringList& history() const { return history_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void walk(int step);

    QStringList history_;
    qsizetype at_ = 0;  // the entry shown while walking; history_.size(): not walking
    QString typed_;     // what the entry held when the walk began
};

}  // namespace talvero::console
