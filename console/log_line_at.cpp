#include "console/log_line_at.h"

#include <QPlainTextEdit>
#include <QPoint>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace talvero::console {

std::optional<LineAt> line_at(const QPlainTextEdit& view, QPoint pos)
{
    const QTextCursor cursor = view.cursorForPosition(pos);
    const QTextBlock block = cursor.block();
    const QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
    if (!layout || layout->lineCount() == 0) return std::nullopt;

    // Where the block's layout sits in the viewport, from the cursor's rectangle: the point
    // may be beside or below the text, which cursorForPosition answers with the nearest place.
    const int in_block = cursor.position() - block.position();
    const QTextLine at = layout->lineForTextPosition(in_block);
    if (!at.isValid()) return std::nullopt;
    const QRect cursor_rect = view.cursorRect(cursor);
    const QPointF origin = QPointF(cursor_rect.topLeft()) - QPointF(at.cursorToX(in_block), at.y());

    QTextLine row;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const qreal top = origin.y() + line.y();
        if (pos.y() >= top && pos.y() < top + line.height()) {
            row = line;
            break;
        }
    }
    if (!row.isValid()) return std::nullopt;
    const QRectF drawn(origin.x() + row.x(), origin.y() + row.y(), row.naturalTextWidth(), row.height());
    if (pos.x() < drawn.left() || pos.x() > drawn.right()) return std::nullopt;

    // The log line holding the row: out to the separators on either side, or the block's ends.
    const QTextDocument* doc = view.document();
    const int first = block.position();
    const int last = block.position() + block.length() - 1;  // the block's own end
    const int inside = first + row.textStart();
    int start = inside;
    while (start > first && doc->characterAt(start - 1) != QChar::LineSeparator) {
        if (inside - start >= kLongestLineLookedAt) return std::nullopt;
        --start;
    }
    int end = inside;
    while (end < last && doc->characterAt(end) != QChar::LineSeparator) {
        if (end - start >= kLongestLineLookedAt) return std::nullopt;
        ++end;
    }
    QTextCursor line(view.document());
    line.setPosition(start);
    line.setPosition(end, QTextCursor::KeepAnchor);
    return LineAt{line.selectedText(), drawn.toAlignedRect()};
}

}  // namespace talvero::console
