#pragma once
// The log is read-only: the operator selects (with the mouse and the keyboard), copies and
// selects all, and typing, Tab, paste, cut, delete and drops change nothing; Tab moves the
// focus on. Its context menu is Qt's for a read-only view (Copy, Select All) with the log's
// own Find… and Save log… after it.

#include <QPoint>

#include <functional>

class QMenu;
class QPlainTextEdit;

namespace talvero::console {

void make_read_only(QPlainTextEdit& view);

// The menu for a right click at (the view's) at; the caller shows and deletes it.
QMenu* log_context_menu(QPlainTextEdit& view, QPoint at, const std::function<void()>& find,
                        const std::function<void()>& save);

}  // namespace talvero::console
