/*
 * Reads the log view back as plain strings for the tests. One function takes the whole text and
 * strips the time stamps; the other two walk the document's blocks and keep the lines as they are.
 */
#include "tests/window_support/view.h"

#include "console/qt_text.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace talvero::test {

std::vector<std::string> log_lines_without_time(const QWidget* log_view)
{
    const auto* view = qobject_cast<const QPlainTextEdit*>(log_view);
    std::vector<std::string> out;
    // A widget of another kind, or null, reads as an empty log.
    if (!view) return out;
    const QStringList lines = view->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.isEmpty()) continue;
        // Cuts after the first "] ", so "[12:00:01] [TX] AT" gives "[TX] AT". A line that lacks it
        // is kept whole.
        const qsizetype close = line.indexOf(QLatin1String("] "));
        out.push_back(console::from_qt(close < 0 ? line : line.mid(close + 2)));
    }
    return out;
}

std::size_t view_line_count(const QTextDocument* doc)
{
    std::size_t n = 0;
    // A block holds one line or more, separated by U+2028.
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        // Two separators in a block make three lines. An empty document still has one block and
        // counts as 1.
        n += static_cast<std::size_t>(b.text().count(QChar::LineSeparator)) + 1;
    }
    return n;
}

std::vector<std::string> last_view_lines(const QTextDocument* doc, std::size_t n)
{
    std::vector<std::string> out;
    // Collects from the end and stops at n, even in the middle of a block; the reverse below
    // restores the order.
    for (QTextBlock b = doc->lastBlock(); b.isValid() && out.size() < n; b = b.previous()) {
        const QStringList lines = b.text().split(QChar::LineSeparator);
        for (auto it = lines.rbegin(); it != lines.rend() && out.size() < n; ++it)
            out.push_back(console::from_qt(*it));
    }
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace talvero::test
