#pragma once
// Saving the log to a file: the text a copy of the whole log gives (its lines joined by line
// feeds), with a line feed after the last line, in UTF-8. The file is written through
// QSaveFile, so a write that fails (a folder, no permission, a full disk) leaves whatever
// was at that path as it was, and the log is untouched either way.

#include <QString>

#include <optional>

class QTextDocument;
class QWidget;

namespace talvero::console {

inline constexpr const char* kSaveLogTitle = "Save log";

// Writes doc's text to path; the reason when it could not.
std::optional<QString> write_log_file(const QTextDocument& doc, const QString& path);

// Writes doc to path, and says why in a message box (parent's) when that fails; true once
// written.
bool save_log_to(QWidget* parent, const QTextDocument& doc, const QString& path);

// Qt's file dialog writes its history and last folder to the user's QtProject settings as it
// closes; this program stores nothing between runs. Around every file dialog the program
// shows: keep_file_dialog_state_in_memory() before, had_file_dialog_state() before,
// forget_file_dialog_state(what it returned) after.
void keep_file_dialog_state_in_memory();
bool had_file_dialog_state();
void forget_file_dialog_state(bool had_settings);

// Asks where with a file dialog (the platform's own, or Qt's where the application says
// Qt::AA_DontUseNativeDialogs, as the tests do), then save_log_to. False when cancelled or
// not written.
bool save_log(QWidget* parent, const QTextDocument& doc);

}  // namespace talvero::console
