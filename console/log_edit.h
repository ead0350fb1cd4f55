#pragma once
// The log's text area: a read-only plain-text view that wraps at word boundaries, which
// keeps several log lines in one text block so that a day-long log stays cheap. The
// planning of its blocks (log_blocks.h), its accessible text (log_accessible.h), its scroll
// bar (quiet_scroll_bar.h), its colours (log_paint.h), what the operator may do in it
// (log_read_only.h), finding (log_find.h) and saving (log_save.h) each have a file of their
// own; this one holds the view itself.
//
// QPlainTextEdit walks every block on each change of width, and gives each block a layout
// of its own the first time; with a block per line that is hundreds of bytes and a long
// stall per resize at a million lines. Here up to lines_per_block() log lines share a
// block, separated by U+2028 (a line break inside a block): each still shows as a line of
// its own, and copying turns the separator into a line feed. The accessible text of this
// class reports it as a line feed too, so a screen reader reads the lines as shown.
//
// Qt lays a block out again whenever text is added to it, so a line appended to a block of
// 64 would cost 64 lines of layout. Lines logged one at a time therefore go into small
// blocks of up to kOpenBlockLines lines; once such blocks have scrolled out of sight above
// the view, they are joined into one block of up to lines_per_block() lines, which changes
// neither the text nor what the view shows. An append repaints only the lines it added (and
// the line before them when the caret or a selection ends there), not the whole view.
//
// The window's paint waits while lines come in quick succession (a waited step logs its
// outcome and at once the next command), up to a frame: the lines are in the view, and it
// is scrolled to the newest, as soon as each append returns; only the pixels come once.

#include "console/log_blocks.h"
#include "console/log_paint.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

namespace talvero::console {

class LogEdit final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit LogEdit(QWidget* parent = nullptr);

    // How many log lines one block may hold; 1 gives a block per line appended as
    // QPlainTextEdit appends, the view as it was before (for comparing the two).
    int lines_per_block() const { return lines_per_block_; }
    void set_lines_per_block(int n);

    // Appends lines (separated by '\n') after the last one in one edit, each on a line of
    // its own, and scrolls to the newest. The lines carry no other line break.
    void append_lines(const QString& lines);

    // Lines the view shows. Walks the blocks, so it costs about a block's text per
    // lines_per_block() lines.
    qsizetype line_count() const;

    // Whether a click in the scroll bar beside its thumb pages the view (quiet_scroll_bar.h).
    bool pages_on_click() const { return pages_on_click_; }

    // The colours the lines are painted in, from the view's palette.
    const KindColours& colours() const { return colours_; }

signals:
    // Find… and Save log… in the context menu: the window carries them out.
    void find_asked();
    void save_asked();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    BlockLimits limits() const;
    // Joins the small blocks that lie wholly above the view into blocks of up to
    // lines_per_block() lines.
    void join_blocks_above_view();

    int lines_per_block_;
    bool pages_on_click_ = false;
    KindColours colours_;
    QElapsedTimer since_append_;
    QElapsedTimer since_held_;  // since the window's paint was first held, while held_
    bool held_ = false;
    QTimer paint_later_;
    QPointer<QWidget> painted_window_;  // whose paints wait
};

// The longest a block grows by appends, in characters, whatever its line count: a block's
// layout is redone on each append to it, so this bounds what one append costs.
inline constexpr int kMaxBlockChars = 8192;

// Lines per block unless set otherwise: the figures behind it are in the README.
inline constexpr int kDefaultLinesPerBlock = 64;

// The window's paint waits until no line has come for this long, and at most this long.
inline constexpr int kPaintQuietUs = 4000;
inline constexpr int kPaintFrameUs = 16000;

// At most this many lines logged one at a time share a block while it is near the end of
// the log: what one append lays out again.
inline constexpr int kOpenBlockLines = 8;

}  // namespace talvero::console
