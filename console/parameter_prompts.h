#pragma once
// The prompts for the procedures' parameters (the APN, the URL): one line of text each,
// pre-filled with the last value given for that field since the window opened. Nothing is
// stored once the window closes. A value the caller's check refuses is asked for again, with
// the reason above the label and the text as typed.

#include <QString>

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace talvero::console {

class ParameterPrompts {
public:
    // Why a text may not be used, or nullopt when it may.
    using Check = std::function<std::optional<QString>(const QString&)>;

    explicit ParameterPrompts(QWidget* parent) : parent_(parent) {}

    // Asks with a QInputDialog of that title and label; fields are told apart by title, so
    // the "APN" of either procedure is one field. nullopt when cancelled or left empty.
    std::optional<QString> ask(const QString& title, const QString& label, const Check& check = {});

    // The value last given for a field, empty when none was.
    QString last(const QString& title) const;

private:
    QWidget* parent_;
    std::map<QString, QString> last_;
};

}  // namespace talvero::console
