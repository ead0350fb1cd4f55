/*
 * Searches a text document from a cursor, going round once, and drives that search from a bar of
 * widgets. The buttons and Enter in the field lead to one search, which starts at the log's own
 * text cursor and leaves its match selected there. That cursor carries the place from one search
 * to the next, so a click elsewhere in the log moves where the next one starts.
 */
#include "console/log_find.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>

namespace talvero::console {

std::optional<Found> find_in_log(const QTextDocument& doc, const QString& text, const QTextCursor& from,
                                 bool backward, bool match_case)
{
    if (text.isEmpty()) return std::nullopt;
    QTextDocument::FindFlags flags;
    if (backward) flags |= QTextDocument::FindBackward;
    if (match_case) flags |= QTextDocument::FindCaseSensitively;
    // QTextCursor wants a non-const document, hence the cast; the search only reads it. A null
    // cursor becomes position 0, from which a backward search finds nothing at first and goes
    // round to the end.
    QTextCursor start = from.isNull() ? QTextCursor(const_cast<QTextDocument*>(&doc)) : from;
    QTextCursor found = doc.find(text, start, flags);
    if (!found.isNull()) return Found{found, false};
    // Once round, from the other end, unless the search began there.
    const int began = backward ? start.selectionStart() : start.selectionEnd();
    // The last caret position is one less than characterCount(), which includes the closing block
    // separator: "abc" counts 4 and ends at 3. A search that began at 0 forward, or there
    // backward, has already covered everything.
    if (began == (backward ? doc.characterCount() - 1 : 0)) return std::nullopt;
    QTextCursor other(const_cast<QTextDocument*>(&doc));
    other.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    // This pass runs over the whole document, not just the part skipped, so a sole match that is
    // already selected is found again and reported as wrapped.
    found = doc.find(text, other, flags);
    if (found.isNull()) return std::nullopt;
    return Found{found, true};
}

LogFindBar::LogFindBar(QPlainTextEdit* log, QWidget* parent) : QWidget(parent), log_(log)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Find:"), this));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("find_field"));
    field_->setClearButtonEnabled(true);
    row->addWidget(field_, 1);
    previous_ = new QPushButton(QStringLiteral("Previous"), this);
    previous_->setObjectName(QStringLiteral("find_previous_btn"));
    row->addWidget(previous_);
    next_ = new QPushButton(QStringLiteral("Next"), this);
    next_->setObjectName(QStringLiteral("find_next_btn"));
    row->addWidget(next_);
    match_case_ = new QCheckBox(QStringLiteral("Match case"), this);
    match_case_->setObjectName(QStringLiteral("find_match_case"));
    row->addWidget(match_case_);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("find_result"));
    row->addWidget(result_);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("find_close_btn"));
    row->addWidget(close);

    connect(next_, &QPushButton::clicked, this, [this] { find_next(); });
    connect(previous_, &QPushButton::clicked, this, [this] { find_previous(); });
    connect(close, &QPushButton::clicked, this, [this] { close_bar(); });
    connect(field_, &QLineEdit::textEdited, result_, &QLabel::clear);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape closes the bar only while the focus is inside it; elsewhere the key keeps its other
    // uses.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { close_bar(); });
    // Enter finds the next match, Shift+Enter the previous one.
    field_->installEventFilter(this);
    hide();
}

void LogFindBar::open()
{
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void LogFindBar::find_next()
{
    find(false);
}

void LogFindBar::find_previous()
{
    find(true);
}

void LogFindBar::close_bar()
{
    hide();
    result_->clear();
    log_->setFocus(Qt::OtherFocusReason);
}

void LogFindBar::find(bool backward)
{
    // A hidden bar that still holds text opens and searches at once; with an empty field it only
    // takes the focus.
    if (isHidden() || field_->text().isEmpty()) {
        open();
        if (field_->text().isEmpty()) return;
    }
    const auto found = find_in_log(*log_->document(), field_->text(), log_->textCursor(), backward,
                                   match_case_->isChecked());
    // The log's cursor is left alone here, so a failed search keeps the selection and the scroll
    // position.
    if (!found) {
        result_->setText(QString::fromUtf8(kNoMatch));
        return;
    }
    // Selected, and scrolled to.
    log_->setTextCursor(found->match);
    log_->ensureCursorVisible();
    result_->setText(found->wrapped ? QString::fromUtf8(backward ? kWrappedToBottom : kWrappedToTop)
                                    : QString());
}

bool LogFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            find(key->modifiers() & Qt::ShiftModifier);
            // Consumed, so the field does not handle Enter as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace talvero::console
