#include "console/log_paint.h"

#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace talvero::console {

namespace {

// "[YYYY-MM-DD HH:MM:SS] [": where the kind begins.
constexpr qsizetype kKindAt = 23;

double luminance(const QColor& c)
{
    const auto channel = [](float v) {
        const double x = v;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QColor mixed(const QColor& a, const QColor& b, double share_of_b)
{
    const QColor x = a.toRgb(), y = b.toRgb();
    const auto mix = [&](float p, float q) { return static_cast<float>(p + (q - p) * share_of_b); };
    return QColor::fromRgbF(mix(x.redF(), y.redF()), mix(x.greenF(), y.greenF()), mix(x.blueF(), y.blueF()));
}

// hue, moved toward the text colour until it reads on base as well as body text should;
// the text colour itself is the last step, whatever the palette.
QColor readable(QColor hue, const QColor& text, const QColor& base)
{
    for (int step = 0; step < 10 && contrast_ratio(hue, base) < kMinContrast; ++step)
        hue = mixed(hue, text, 0.2);
    return contrast_ratio(hue, base) < kMinContrast ? text : hue;
}

}  // namespace

LineKind line_kind(QStringView line)
{
    if (line.size() < kKindAt + 3 || line[0] != u'[' || line[20] != u']' || line[21] != u' ' ||
        line[22] != u'[')
        return LineKind::none;
    const QStringView rest = line.mid(kKindAt);
    const auto is = [&](QStringView name) { return rest.startsWith(name); };
    if (is(u"RX] ")) return LineKind::rx;
    if (is(u"TX] ")) return LineKind::tx;
    if (is(u"INFO] ")) return LineKind::info;
    if (is(u"WARN] ")) return LineKind::warn;
    if (is(u"ERROR] ")) return LineKind::error;
    return LineKind::none;
}

QColor KindColours::of(LineKind kind) const
{
    switch (kind) {
    case LineKind::tx: return tx;
    case LineKind::info: return info;
    case LineKind::warn: return warn;
    case LineKind::error: return error;
    case LineKind::rx:
    case LineKind::none: break;
    }
    return text;
}

double contrast_ratio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

KindColours kind_colours(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const bool dark = luminance(base) < luminance(text);
    KindColours k;
    k.text = text;
    // A blue for what was sent, amber and red for the warnings and errors, in shades for the
    // background; the program's own notes in the text colour, a third of the way to the
    // background.
    k.tx = readable(dark ? QColor(0x7a, 0xb8, 0xff) : QColor(0x1a, 0x5c, 0xc4), text, base);
    k.warn = readable(dark ? QColor(0xf0, 0xb4, 0x3c) : QColor(0x95, 0x5c, 0x00), text, base);
    k.error = readable(dark ? QColor(0xff, 0x7a, 0x70) : QColor(0xc4, 0x16, 0x1c), text, base);
    k.info = readable(mixed(text, base, 0.33), text, base);
    return k;
}

void paint_log_block(QPainter& painter, const QTextBlock& block, const QPointF& offset, const QRectF& dirty,
                     const QAbstractTextDocumentLayout::PaintContext& context, const KindColours& colours,
                     bool draw_caret, int caret_width)
{
    QTextLayout* layout = block.layout();
    const int from = block.position();
    const int length = block.length();
    QList<QTextLayout::FormatRange> selections;
    for (const QAbstractTextDocumentLayout::Selection& s : context.selections) {
        const int start = s.cursor.selectionStart() - from;
        const int end = s.cursor.selectionEnd() - from;
        if (start < length && end > 0 && end > start) selections.append({start, end - start, s.format});
    }

    const QString text = block.text();
    const QPointF at = offset + layout->position();
    // The log line a line of the view belongs to, taken in turn: the lines come in order.
    qsizetype line_start = -1, line_end = -1;
    LineKind kind = LineKind::none;
    const auto kind_at = [&](qsizetype pos) {
        if (line_start < 0 || pos > line_end) {
            line_start = pos > 0 ? text.lastIndexOf(QChar::LineSeparator, pos - 1) + 1 : 0;
            line_end = text.indexOf(QChar::LineSeparator, pos);
            if (line_end < 0) line_end = text.size();
            kind = line_kind(QStringView(text).mid(line_start, line_end - line_start));
        }
        return kind;
    };
    const auto meets_dirty = [&](const QTextLine& line) {
        const qreal top = at.y() + line.y();
        return top + line.height() >= dirty.top() && top <= dirty.bottom();
    };

    if (selections.isEmpty()) {
        bool drew = false;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (at.y() + line.y() > dirty.bottom()) break;
            if (!meets_dirty(line)) continue;
            painter.setPen(colours.of(kind_at(line.textStart())));
            line.draw(&painter, at);
            drew = true;
        }
        painter.setPen(colours.text);
        if (drew && !layout->cacheEnabled()) {
            // Qt's own draw frees the block's shaped text when done unless the block keeps it
            // (the last one does, for the appends): one that draws no line does just that.
            layout->draw(&painter, offset, {}, QRectF(at.x(), at.y() - 1000, 1, 1));
        }
    } else {
        // The kinds as ranges, the selection drawn over them.
        QList<QTextLayout::FormatRange> ranges;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (!meets_dirty(line) || line.textStart() <= line_end) continue;
            const QColor colour = colours.of(kind_at(line.textStart()));
            if (colour == colours.text) continue;
            QTextCharFormat format;
            format.setForeground(colour);
            ranges.append({static_cast<int>(line_start), static_cast<int>(line_end - line_start), format});
        }
        ranges.append(selections);
        painter.setPen(colours.text);
        layout->draw(&painter, offset, ranges, dirty);
    }

    if (draw_caret && context.cursorPosition >= from && context.cursorPosition < from + length)
        layout->drawCursor(&painter, offset, context.cursorPosition - from, caret_width);
}

}  // namespace talvero::console
