#pragma once
// The log line under a point of the log view, found through QPlainTextEdit's public API: the
// text block at the point, and in it the piece between U+2028 separators, since the view keeps
// several log lines in one block (log_edit.h).

#include <QRect>
#include <QString>

#include <optional>

class QPlainTextEdit;
class QPoint;

namespace talvero::console {

struct LineAt {
    QString text;  // the log line, without separators
    QRect row;     // the row of the view under the point, in viewport coordinates
};

// The longest line looked at: a longer one is not returned, so a pointer resting on a line of
// megabytes costs what it costs on a short one.
inline constexpr int kLongestLineLookedAt = 2048;

// The log line whose text is drawn under pos (viewport coordinates); nullopt over empty space
// (beside or below the text) and over a line longer than kLongestLineLookedAt.
std::optional<LineAt> line_at(const QPlainTextEdit& view, QPoint pos);

}  // namespace talvero::console
