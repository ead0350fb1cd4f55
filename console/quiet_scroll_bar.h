#pragma once
// The log view's vertical scroll bar: it repaints only when what it shows changes. Each log
// line moves its range and then its value; in a long log the thumb stays on the same pixels
// for many lines, and a scroll bar painted anew for each line cost about a fifth of an
// append. The changes of one append are looked at together, once it is done.

#include <QRect>
#include <QScrollBar>

#include <optional>

class QPlainTextEdit;

namespace talvero::console {

class QuietScrollBar final : public QScrollBar {
public:
    explicit QuietScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

    // Off: it repaints on every change, as Qt's own does.
    void set_quiet(bool quiet) { quiet_ = quiet; }

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What a paint depends on besides hover and presses: where the thumb is, and whether the
    // ends are reached (the arrows show it).
    struct Look {
        QRect thumb;
        bool at_minimum;
        bool at_maximum;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void repaint_what_moved();

    std::optional<Look> painted_;
    bool quiet_ = true;
    bool check_posted_ = false;
};

// Gives view bar in place of the scroll bar it made, with what QPlainTextEdit connected to
// its own: a click beside the thumb pages as the view's Page Up and Page Down keys do. That
// is a private slot of Qt's, reached by its name; false when Qt has no slot of that name
// (console_log_edit_test checks both the connection and the paging).
bool set_paging_scroll_bar(QPlainTextEdit* view, QScrollBar* bar);

}  // namespace talvero::console
