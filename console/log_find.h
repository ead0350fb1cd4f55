#pragma once
// Finding text in the log: a bar under the log with a field, Previous and Next, a Match case
// box and a word on how the last search went. The search starts at the current match (or
// the caret), and goes on from the other end of the log once, so it stays quick at any size:
// at a million lines a search through all of them takes well under a second (bench/run.sh
// prints the figure).

#include <QString>
#include <QTextCursor>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextDocument;

namespace talvero::console {

struct Found {
    QTextCursor match;  // the match, selected
    bool wrapped;       // found only after going on from the other end
};

// The next match of text after from's selection (backward: before it), case-insensitive
// unless match_case; past the end (the start) the search goes on from the other end, once.
// nullopt when text is nowhere in doc, or empty.
std::optional<Found> find_in_log(const QTextDocument& doc, const QString& text, const QTextCursor& from,
                                 bool backward, bool match_case);

// What the bar says after a search.
inline constexpr const char* kNoMatch = "No match";
inline constexpr const char* kWrappedToTop = "Continued from the top";
inline constexpr const char* kWrappedToBottom = "Continued from the bottom";

class LogFindBar final : public QWidget {
public:
    // Hidden until open(); log is the view searched, which gets the focus back on close.
    LogFindBar(QPlainTextEdit* log, QWidget* parent);

    // Shows the bar with the field focused and its text selected.
    void open();
    // The next and the previous match of the field's text; the bar opens first when hidden,
    // and a search for nothing only opens it.
    void find_next();
    void find_previous();
    // Hides the bar and hands the focus back to the log.
    void close_bar();

    QLineEdit* field() const { return field_; }
    QPushButton* next_button() const { return next_; }
    QPushButton* previous_button() const { return previous_; }
    QCheckBox* match_case() const { return match_case_; }
    QLabel* result() const { return result_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void find(bool backward);

    QPlainTextEdit* log_;
    QLineEdit* field_;
    QPushButton* previous_;
    QPushButton* next_;
    QCheckBox* match_case_;
    QLabel* result_;
};

}  // namespace talvero::console
