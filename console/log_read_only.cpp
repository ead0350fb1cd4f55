#include "console/log_read_only.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPlainTextEdit>

namespace talvero::console {

void make_read_only(QPlainTextEdit& view)
{
    view.setReadOnly(true);
    // Read-only alone selects with the mouse only; the keyboard selects too (Shift and the
    // arrows, Ctrl+A), with the caret shown where it is.
    view.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view.setTabChangesFocus(true);
    view.setAcceptDrops(false);
}

QMenu* log_context_menu(QPlainTextEdit& view, QPoint at, const std::function<void()>& find,
                        const std::function<void()>& save)
{
    QMenu* menu = view.createStandardContextMenu(at);
    menu->addSeparator();
    // The keys are shown beside the entries; the window's own shortcuts carry them out.
    QAction* find_action = menu->addAction(QStringLiteral("Find\u2026"));
    find_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find_action->setObjectName(QStringLiteral("find_action"));
    QObject::connect(find_action, &QAction::triggered, menu, [find] { find(); });
    QAction* save_action = menu->addAction(QStringLiteral("Save log\u2026"));
    save_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save_action->setObjectName(QStringLiteral("save_action"));
    QObject::connect(save_action, &QAction::triggered, menu, [save] { save(); });
    return menu;
}

}  // namespace talvero::console
