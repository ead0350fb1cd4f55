#pragma once
// The log's lines painted in a colour for their kind (TX, RX, INFO, WARN, ERROR), which each
// line's own text names: "[YYYY-MM-DD HH:MM:SS] [KIND] ...". Formatting only, made while a
// block is painted and kept nowhere: the text, a copy and the accessible text are as they
// were, and a line costs no memory for its colour (a character format in Qt's document
// would cost a piece of about 32 bytes per run of it, for every line ever logged).
//
// The colours come from the view's palette: the text colour for RX and for a line of no
// kind, and for the others a hue that keeps a contrast of at least 4.5 to 1 against the
// background (the WCAG's level for body text) in a light palette and a dark one alike.

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QStringView>

class QPainter;
class QPalette;
class QTextBlock;

namespace talvero::console {

enum class LineKind { none, tx, rx, info, warn, error };

// The kind a log line names after its time stamp; none for a line of another form.
LineKind line_kind(QStringView line);

struct KindColours {
    QColor text;  // RX, and any line of no kind
    QColor tx, info, warn, error;
    QColor of(LineKind kind) const;
};

// The contrast ratio of two colours as the WCAG defines it, from 1 (none) to 21.
double contrast_ratio(const QColor& a, const QColor& b);
inline constexpr double kMinContrast = 4.5;

// The colours for the palette's text on its base (the view's background).
KindColours kind_colours(const QPalette& palette);

// Paints the lines of block that meet dirty, each in its kind's colour, with the selection
// of context over them and the caret where context puts it (when draw_caret); offset is
// the block's top left in the viewport. Where no selection reaches into the block, each
// line of the view is drawn with the pen of its kind; otherwise Qt's layout draws the
// block with the kinds as ranges under the selection.
void paint_log_block(QPainter& painter, const QTextBlock& block, const QPointF& offset, const QRectF& dirty,
                     const QAbstractTextDocumentLayout::PaintContext& context, const KindColours& colours,
                     bool draw_caret, int caret_width);

}  // namespace talvero::console
