/*
 * Shows a modal text dialog until the check accepts the answer or the user gives up, then
 * remembers the answer by title.
 */
#include "console/parameter_prompts.h"

#include <QInputDialog>
#include <QLineEdit>

namespace talvero::console {

std::optional<QString> ParameterPrompts::ask(const QString& title, const QString& label, const Check& check)
{
    QString shown = last(title);
    QString asked = label;
    for (;;) {
        bool ok = false;
        const QString text = QInputDialog::getText(parent_, title, asked, QLineEdit::Normal, shown, &ok);
        if (!ok || text.isEmpty()) return std::nullopt;
        if (const auto problem = check ? check(text) : std::nullopt) {
            // Built from label, not from asked, so the reasons of repeated refusals do not pile
            // up.
            asked = *problem + QStringLiteral("\n\n") + label;
            shown = text;
            continue;
        }
        // Only accepted text gets here; a cancelled prompt keeps the earlier value.
        last_[title] = text;
        return text;
    }
}

QString ParameterPrompts::last(const QString& title) const
{
    const auto it = last_.find(title);
    return it == last_.end() ? QString() : it->second;
}

}  // namespace talvero::console
