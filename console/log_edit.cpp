#include "console/log_edit.h"

#include "console/log_accessible.h"
#include "console/log_blocks.h"
#include "console/log_read_only.h"
#include "console/quiet_scroll_bar.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace talvero::console {

namespace {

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
    install_log_accessible();
    pages_on_click_ = set_paging_scroll_bar(this, new QuietScrollBar(this));
    make_read_only(*this);
    colours_ = kind_colours(palette());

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
    viewport()->update();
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
    const QTextBlock last = doc->lastBlock();

    std::vector<std::size_t> line_chars;
    for (qsizetype start = 0;;) {
        qsizetype end = lines.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = lines.size();
        line_chars.push_back(static_cast<std::size_t>(end - start));
        if (end == lines.size()) break;
        start = end + 1;
    }
    const bool first = doc->isEmpty();  // the document's first line needs no separator
    LastBlock tail;
    tail.log_empty = first;
    tail.lines = log_lines(last.userState());
    tail.small = is_small(last.userState());
    tail.chars = static_cast<std::size_t>(last.length() - 1);
    const AppendPlan plan = plan_append(tail, line_chars, limits());
    const bool joins = plan.into_last;

    QString text;
    text.reserve(lines.size() + 1);
    qsizetype start = 0;
    for (std::size_t i = 0; i < line_chars.size(); ++i) {
        if (plan.before[i] == Before::line_break)
            text.append(QChar::LineSeparator);
        else if (plan.before[i] == Before::new_block)
            text.append(QLatin1Char('\n'));
        const auto n = static_cast<qsizetype>(line_chars[i]);
        text.append(QStringView(lines).mid(start, n));
        start += n + 1;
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
    for (const int n : plan.block_lines) {
        b.setUserState(n + (n >= lines_per_block_ ? kFull : 0));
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

    std::vector<SmallBlock> sizes;
    for (const QTextBlock& b : run)
        sizes.push_back({log_lines(b.userState()), static_cast<std::size_t>(b.length())});
    const JoinPlan plan = plan_joins(sizes, limits());
    // Nothing beside them fits: they stay as they are, and are not looked at again.
    for (const std::size_t i : plan.left_alone) run[i].setUserState(log_lines(run[i].userState()) | kFull);
    const auto& groups = plan.groups;
    if (groups.empty()) return;

    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    std::vector<int> starts, line_counts;
    for (const JoinPlan::Group& group : groups) {
        starts.push_back(run[group.first].position());
        int count = 0;
        for (std::size_t i = group.first; i < group.first + group.count; ++i) count += run[i].lineCount();
        line_counts.push_back(count);
    }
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
        for (const JoinPlan::Group& group : groups) {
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
        joined.setLineCount(line_counts[k]);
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

BlockLimits LogEdit::limits() const
{
    return {lines_per_block_, std::min(kOpenBlockLines, lines_per_block_),
            static_cast<std::size_t>(kMaxBlockChars)};
}

void LogEdit::paintEvent(QPaintEvent* event)
{
    if (lines_per_block_ == 1) {
        // The view as it was: Qt's own paint, in one colour.
        QPlainTextEdit::paintEvent(event);
        return;
    }
    // What Qt's paint does for this view (no placeholder text, no block backgrounds, no
    // overwrite mode), with each line in its kind's colour.
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    painter.setClipRect(dirty);
    const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
    const bool caret = textInteractionFlags() & (Qt::TextEditable | Qt::TextSelectableByKeyboard);
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF r = blockBoundingRect(block).translated(offset);
        if (r.top() > dirty.bottom()) break;
        if (block.isVisible() && r.bottom() >= dirty.top())
            paint_log_block(painter, block, offset, dirty, context, colours_, caret, cursorWidth());
        offset.ry() += r.height();
    }
}

void LogEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        colours_ = kind_colours(palette());
        viewport()->update();
    }
}

void LogEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // Carried out once the menu has gone: a dialog's own event loop must not run while the
    // menu, closed and about to be deleted, is still inside its action.
    const auto later = [this](void (LogEdit::*signal)()) {
        return [this, signal] { QMetaObject::invokeMethod(this, signal, Qt::QueuedConnection); };
    };
    QMenu* menu =
        log_context_menu(*this, event->pos(), later(&LogEdit::find_asked), later(&LogEdit::save_asked));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace talvero::console
