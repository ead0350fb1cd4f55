#include "console/log_accessible.h"

#include "console/log_edit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace talvero::console {

namespace {

// What the accessible text of a LogEdit shows for the two separators the document keeps
// inside its text: a line feed, one character for one, so offsets stay document positions.
QString with_line_feeds(QString text)
{
    for (QChar& c : text) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = QLatin1Char('\n');
    }
    return text;
}

// Qt's own accessible plain-text class shows U+2028 as it is and calls a whole block one
// paragraph; this one reads a line feed for either separator and calls each line shown
// (log line) a paragraph. Everything else is what Qt's class does.
class LogEditAccessible final : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
public:
    explicit LogEditAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface && !edit()->isReadOnly())
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) return edit()->toPlainText();  // line feeds already
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        if (!edit()->isReadOnly()) edit()->setPlainText(text);
    }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.selectableText = true;
        st.multiLine = true;
        if (edit()->isReadOnly())
            st.readOnly = true;
        else
            st.editable = true;
        return st;
    }

    // Selection and cursor: the edit's own.
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        const QTextCursor cursor = edit()->textCursor();
        if (index != 0 || !cursor.hasSelection()) return;
        *start = cursor.selectionStart();
        *end = cursor.selectionEnd();
    }
    int selectionCount() const override { return edit()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index != 0) return;
        QTextCursor cursor = edit()->textCursor();
        cursor.clearSelection();
        edit()->setTextCursor(cursor);
    }
    void setSelection(int index, int start, int end) override
    {
        if (index != 0) return;
        edit()->setTextCursor(range(start, end));
    }
    int cursorPosition() const override { return edit()->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(clamped(position));
        edit()->setTextCursor(cursor);
    }

    QString text(int start, int end) const override
    {
        return with_line_feeds(range(start, end).selectedText());
    }
    int characterCount() const override { return edit()->document()->characterCount() - 1; }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        const auto [from, to] = bounds(clamped(offset), type);
        *start = from;
        *end = to;
        return text(from, to);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override
    {
        const int from = bounds(clamped(offset), type).first;
        if (from <= 0) {
            *start = *end = -1;
            return {};
        }
        return textAtOffset(from - 1, type, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override
    {
        int to = bounds(clamped(offset), type).second;
        // A line's bounds end before its line feed; the next one begins after it.
        if (type != QAccessible::CharBoundary && text(to, to + 1) == QLatin1String("\n")) ++to;
        if (to >= characterCount()) {
            *start = *end = -1;
            return {};
        }
        return textAtOffset(to, type, start, end);
    }

    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(offset));
        QRect r = edit()->cursorRect(cursor);
        if (offset < characterCount()) {
            const QFontMetrics fm(edit()->font());
            const QString ch = text(offset, offset + 1);
            r.setWidth(ch == QLatin1String("\n") ? 1 : fm.horizontalAdvance(ch));
        }
        r.moveTo(edit()->viewport()->mapToGlobal(r.topLeft()));
        return r;
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = edit()->viewport()->mapFromGlobal(point);
        if (!edit()->viewport()->rect().contains(local)) return -1;
        return edit()->cursorForPosition(local).position();
    }
    void scrollToSubstring(int start, int end) override
    {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(end));
        edit()->setTextCursor(cursor);
        cursor.setPosition(clamped(start));
        edit()->setTextCursor(cursor);
        edit()->ensureCursorVisible();
    }
    QString attributes(int offset, int* start, int* end) const override
    {
        // Plain text in one font: a single run over the whole text.
        if (offset < 0 || offset > characterCount()) {
            *start = *end = -1;
            return {};
        }
        *start = 0;
        *end = characterCount();
        return {};
    }

    // Editing: through a cursor on the document, as typing does; nothing while read-only, as
    // the log is (a client may hold on to the interface it had).
    void deleteText(int start, int end) override
    {
        if (!edit()->isReadOnly()) range(start, end).removeSelectedText();
    }
    void insertText(int offset, const QString& text) override
    {
        if (edit()->isReadOnly()) return;
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(offset));
        cursor.insertText(text);
    }
    void replaceText(int start, int end, const QString& text) override
    {
        if (edit()->isReadOnly()) return;
        QTextCursor cursor = range(start, end);
        cursor.removeSelectedText();
        cursor.insertText(text);
    }

private:
    QPlainTextEdit* edit() const { return static_cast<QPlainTextEdit*>(widget()); }
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
    QTextCursor range(int start, int end) const
    {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(start));
        cursor.setPosition(clamped(end), QTextCursor::KeepAnchor);
        return cursor;
    }
    // A paragraph is a line between two separators of either kind; the rest is Qt's.
    std::pair<int, int> bounds(int offset, QAccessible::TextBoundaryType type) const
    {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(offset);
        if (type != QAccessible::ParagraphBoundary)
            return QAccessible::qAccessibleTextBoundaryHelper(cursor, type);
        const QTextBlock block = cursor.block();
        const QString text = block.text();
        const auto in_block = static_cast<qsizetype>(offset - block.position());
        // Just after the separator before offset (none: 0), up to the one at or after it.
        const qsizetype from = in_block > 0 ? text.lastIndexOf(QChar::LineSeparator, in_block - 1) + 1 : 0;
        qsizetype to = text.indexOf(QChar::LineSeparator, in_block);
        if (to < 0) to = text.size();
        return {block.position() + static_cast<int>(from), block.position() + static_cast<int>(to)};
    }
};

QAccessibleInterface* log_edit_accessible(const QString& class_name, QObject* object)
{
    if (object && object->isWidgetType() &&
        class_name == QLatin1String(LogEdit::staticMetaObject.className())) {
        return new LogEditAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

}  // namespace

void install_log_accessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(log_edit_accessible);
        return true;
    }();
    (void)installed;
}

}  // namespace talvero::console
