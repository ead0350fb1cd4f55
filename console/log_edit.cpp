#include "console/log_edit.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QAccessibleWidget>
#include <QRegion>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>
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
        if (t == QAccessible::EditableTextInterface)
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

    // Editing: through a cursor on the document, as typing does.
    void deleteText(int start, int end) override { range(start, end).removeSelectedText(); }
    void insertText(int offset, const QString& text) override
    {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(offset));
        cursor.insertText(text);
    }
    void replaceText(int start, int end, const QString& text) override
    {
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

// A vertical scroll bar that repaints only when what it shows changes. Each log line moves
// its range and then its value; in a long log the thumb stays on the same pixels for many
// lines, and a scroll bar painted anew for each line cost about a fifth of an append. The
// changes of one append are looked at together, once it is done.
class QuietScrollBar final : public QScrollBar {
public:
    explicit QuietScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

    // Off: it repaints on every change, as Qt's own does.
    void set_quiet(bool quiet) { quiet_ = quiet; }

protected:
    void sliderChange(SliderChange change) override
    {
        if (!quiet_ || !painted_ || isSliderDown()) {
            QScrollBar::sliderChange(change);
            return;
        }
        if (check_posted_) return;
        check_posted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                check_posted_ = false;
                if (!painted_) return;
                const Look now = look();
                if (now == *painted_) return;
                if (now.at_minimum != painted_->at_minimum || now.at_maximum != painted_->at_maximum) {
                    update();
                } else {
                    // Only the rows where the thumb's ends were and are: a scroll bar
                    // painted whole (or a tall part of it) has Qt fill that many rows, which
                    // it spreads over a pool of threads, each woken for it.
                    const QRect& was = painted_->thumb;
                    const auto rows = [&](int a, int b) {
                        return QRect(0, std::min(a, b) - 1, width(), std::abs(a - b) + 3);
                    };
                    update(QRegion(rows(was.top(), now.thumb.top())) +
                           rows(was.bottom(), now.thumb.bottom()));
                }
            },
            Qt::QueuedConnection);
    }
    void paintEvent(QPaintEvent* event) override
    {
        QScrollBar::paintEvent(event);
        // What the scroll bar shows once this paint is on screen. A paint of part of it
        // (the thumb's old and new places) leaves it showing the same as a whole one.
        painted_ = look();
    }

private:
    // What a paint depends on besides hover and presses: where the thumb is, and whether the
    // ends are reached (the arrows show it).
    struct Look {
        QRect thumb;
        bool at_minimum;
        bool at_maximum;
        bool operator==(const Look&) const = default;
    };
    Look look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }
    std::optional<Look> painted_;
    bool quiet_ = true;
    bool check_posted_ = false;
};

// userState() of a block the log filled: the number of its log lines, plus kFull once it
// takes no more lines (it is full or was joined). Any other block has Qt's -1.
constexpr int kFull = 1 << 20;
int log_lines(int state)
{
    return state < 0 ? 0 : state & (kFull - 1);
}
bool is_full(int state)
{
    return state >= 0 && (state & kFull) != 0;
}
// A block of lines logged one at a time, which may be joined to its neighbours.
bool is_small(int state)
{
    return state > 0 && !is_full(state);
}

}  // namespace

LogEdit::LogEdit(QWidget* parent) : QPlainTextEdit(parent), lines_per_block_(kDefaultLinesPerBlock)
{
    static const bool installed = [] {
        QAccessible::installFactory(log_edit_accessible);
        return true;
    }();
    (void)installed;
    auto* bar = new QuietScrollBar(this);
    setVerticalScrollBar(bar);
    // What QPlainTextEdit connected to the scroll bar it made: a click beside the thumb
    // pages as the view's Page Up and Page Down keys do.
    connect(bar, SIGNAL(actionTriggered(int)), this, SLOT(_q_verticalScrollbarActionTriggered(int)));

    paint_later_.setSingleShot(true);
    paint_later_.setTimerType(Qt::PreciseTimer);
    connect(&paint_later_, &QTimer::timeout, this, [this] {
        if (painted_window_)
            QCoreApplication::postEvent(painted_window_, new QEvent(QEvent::UpdateRequest),
                                        Qt::LowEventPriority);
    });
}

void LogEdit::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    if (window() == painted_window_) return;
    if (painted_window_) painted_window_->removeEventFilter(this);
    painted_window_ = window();
    painted_window_->installEventFilter(this);
}

bool LogEdit::eventFilter(QObject* watched, QEvent* event)
{
    // The window paints what changed since its last paint when it gets this request; held,
    // the changes wait, and the request is posted again once the lines have paused.
    if (event->type() != QEvent::UpdateRequest || watched != painted_window_ || lines_per_block_ == 1 ||
        !since_append_.isValid())
        return QPlainTextEdit::eventFilter(watched, event);
    const qint64 quiet_us = since_append_.nsecsElapsed() / 1000;
    if (quiet_us < kPaintQuietUs) {
        if (!held_) since_held_.start();
        held_ = true;
        const qint64 held_us = since_held_.nsecsElapsed() / 1000;
        if (held_us < kPaintFrameUs) {
            const qint64 wait_us = std::min(kPaintQuietUs - quiet_us, kPaintFrameUs - held_us);
            paint_later_.start(static_cast<int>(std::max<qint64>(1, (wait_us + 999) / 1000)));
            return true;
        }
    }
    held_ = false;
    return QPlainTextEdit::eventFilter(watched, event);
}

void LogEdit::set_lines_per_block(int n)
{
    lines_per_block_ = n < 1 ? 1 : n;
    // A block per line is the view as it was, scroll bar included.
    static_cast<QuietScrollBar*>(verticalScrollBar())->set_quiet(lines_per_block_ > 1);
}

void LogEdit::append_lines(const QString& lines)
{
    QScrollBar* bar = verticalScrollBar();
    if (lines_per_block_ == 1) {
        // A block per line, appended as QPlainTextEdit appends: the view as it was.
        appendPlainText(lines);
        bar->setValue(bar->maximum());
        return;
    }
    QTextDocument* doc = document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const int open_lines = std::min(kOpenBlockLines, lines_per_block_);
    const QTextBlock last = doc->lastBlock();
    const qsizetype total = lines.count(QLatin1Char('\n')) + 1;

    // The blocks this append fills, in order: the last one first when the lines join it.
    struct Filled {
        int lines;
        int room;  // lines it takes
    };
    std::vector<Filled> filled;
    const bool first = doc->isEmpty();  // the document's first line needs no separator
    const bool joins = first || (is_small(last.userState()) && log_lines(last.userState()) < open_lines &&
                                 last.length() - 1 < kMaxBlockChars);
    if (joins) filled.push_back({first ? 0 : log_lines(last.userState()), open_lines});
    qsizetype block_chars = joins ? last.length() - 1 : 0;

    QString text;
    text.reserve(lines.size() + 1);
    qsizetype left = total;
    qsizetype start = 0;
    for (;;) {
        // Before each line: a line break inside the block while it has room, else a new
        // block. A batch fills whole blocks at once; what remains of it, and a line logged
        // alone, go to small ones.
        if (!filled.empty() && filled.back().lines >= 1 && filled.back().lines < filled.back().room &&
            block_chars < kMaxBlockChars) {
            text.append(QChar::LineSeparator);
        } else if (!filled.empty() && filled.back().lines >= 1) {
            text.append(QLatin1Char('\n'));
            filled.push_back({0, left >= lines_per_block_ ? lines_per_block_ : open_lines});
            block_chars = 0;
        } else if (filled.empty()) {
            text.append(QLatin1Char('\n'));
            filled.push_back({0, left >= lines_per_block_ ? lines_per_block_ : open_lines});
            block_chars = 0;
        }
        qsizetype end = lines.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = lines.size();
        text.append(QStringView(lines).mid(start, end - start));
        ++filled.back().lines;
        block_chars += end - start + 1;
        --left;
        if (end == lines.size()) break;
        start = end + 1;
    }

    const int old_end = doc->characterCount() - 1;
    // The old last line is repainted too when the caret is drawn at its end (it moves to the
    // new end) or a selection ends there (it now takes the new lines in).
    const QTextCursor mine = textCursor();
    const bool old_line_changes =
        mine.hasSelection() ? mine.selectionEnd() == old_end : mine.position() == old_end && hasFocus();
    // The last block keeps its shaped text, which its paints (the new lines) use; the one
    // before it frees it again when it is laid out next.
    if (!joins) last.layout()->setCacheEnabled(false);
    {
        // Qt repaints the whole view when a block grows by a line; what changed is the new
        // lines, repainted below. The document's size is passed on once the text is in.
        const QSignalBlocker quiet(layout);
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        cursor.endEditBlock();
    }
    QTextBlock b = joins ? last : last.next();
    for (const Filled& f : filled) {
        b.setUserState(f.lines + (f.lines >= lines_per_block_ ? kFull : 0));
        // Each new block gets its (empty) layout object now rather than all at once on the
        // first change of width, which would otherwise make that resize the slow one.
        b.layout();
        b = b.next();
    }
    doc->lastBlock().layout()->setCacheEnabled(true);
    emit layout->documentSizeChanged(layout->documentSize());

    // Always to the newest line, even when the operator has scrolled back.
    bar->setValue(bar->maximum());

    // From below the line that ended the log before (from that line when it changes) down;
    // what is above it has not changed. Found through the layout's lines, which are known
    // without shaping the text again, as a caret's place would need.
    const QTextBlock before = first ? doc->firstBlock() : doc->findBlock(old_end);
    const QTextLine line = before.layout()->lineForTextPosition(old_end - before.position());
    int top = 0;
    if (line.isValid() && !first) {
        const qreal y = blockBoundingGeometry(before).translated(contentOffset()).top() + line.y();
        top = static_cast<int>(old_line_changes ? y : y + line.height());
    }
    top = std::max(0, top);
    if (top < viewport()->height())
        viewport()->update(0, top, viewport()->width(), viewport()->height() - top);

    join_blocks_above_view();
    since_append_.start();
}

void LogEdit::join_blocks_above_view()
{
    QTextDocument* doc = document();
    const QTextBlock top = isVisible() ? firstVisibleBlock() : doc->lastBlock();
    // The small blocks just before the view, oldest first; a few groups at most, since they
    // are joined as soon as a group is complete.
    std::vector<QTextBlock> run;
    for (QTextBlock b = top.previous(); b.isValid() && is_small(b.userState()); b = b.previous()) {
        run.push_back(b);
        if (run.size() > static_cast<std::size_t>(4 * lines_per_block_)) break;
    }
    if (run.size() < 2) return;
    std::reverse(run.begin(), run.end());

    // Groups of whole blocks, each as many lines as fit; a group is joined once the block
    // after it would not fit, so that every joined block is as full as it can be.
    struct Group {
        std::size_t first, count;
        int lines, line_count;
    };
    std::vector<Group> groups;
    Group g{0, 0, 0, 0};
    qsizetype chars = 0;
    const auto close = [&] {
        if (g.count > 1) {
            groups.push_back(g);
        } else {
            // Nothing beside it fits: it stays as it is, and is not looked at again.
            run[g.first].setUserState(g.lines | kFull);
        }
    };
    for (std::size_t i = 0; i < run.size(); ++i) {
        const int n = log_lines(run[i].userState());
        const qsizetype len = run[i].length();
        if (g.count > 0 && (g.lines + n > lines_per_block_ || chars + len > kMaxBlockChars)) {
            close();
            g = {i, 0, 0, 0};
            chars = 0;
        }
        ++g.count;
        g.lines += n;
        g.line_count += run[i].lineCount();
        chars += len;
    }
    if (g.lines >= lines_per_block_) close();
    if (groups.empty()) return;

    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    std::vector<int> starts;
    for (const Group& group : groups) starts.push_back(run[group.first].position());
    {
        // Joining changes neither the text (a copy reads a line feed for either separator)
        // nor what the view shows, so nothing is told of it. With undo on for the moment,
        // Qt does not count the separators taken out toward compacting the whole text,
        // which would copy all of it (twice its memory, for a moment) once in a while.
        const QSignalBlocker quiet_doc(doc);
        const QSignalBlocker quiet_layout(layout);
        doc->setUndoRedoEnabled(true);
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        for (const Group& group : groups) {
            for (std::size_t i = group.first + 1; i < group.first + group.count; ++i) {
                // The line break goes in first, after the block's end, then the block's
                // end goes: a caret on either side of it stays where it was.
                const int at = run[i].position();
                cursor.setPosition(at);
                cursor.insertText(QString(QChar::LineSeparator));
                cursor.setPosition(at - 1);
                cursor.deleteChar();
            }
        }
        cursor.endEditBlock();
        doc->setUndoRedoEnabled(false);
    }
    for (std::size_t k = 0; k < groups.size(); ++k) {
        QTextBlock joined = doc->findBlock(starts[k]);
        joined.setUserState(groups[k].lines | kFull);
        // The lines wrap as they did in the blocks they were: keep their count, so the
        // scroll bar and the line under the view's top stay where they are.
        joined.setLineCount(groups[k].line_count);
    }
    // The view keeps the number of its top block, which the join changed: take it again
    // from the line at the top, without scrolling or painting.
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
    QPlainTextEdit::scrollContentsBy(0, 0);
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
}

qsizetype LogEdit::line_count() const
{
    qsizetype n = 0;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        n += b.text().count(QChar::LineSeparator) + 1;
    }
    return n;
}

}  // namespace talvero::console
