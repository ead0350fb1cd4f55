#pragma once
// The one window: sidebar controls on the left, the log on the right, the status bar
// along the bottom. Only layout and control states live here; what the controls do is
// wired by the application object.

#include "console/command_entry.h"
#include "console/log_edit.h"
#include "console/log_find.h"

#include <QObject>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace talvero::console {

inline constexpr const char* kWindowTitle = "SIM7070G Talvero GUI by Ombrelle";

struct Controls {
    QComboBox* port_cb = nullptr;
    QComboBox* baud_cb = nullptr;
    QPushButton* refresh_btn = nullptr;
    QPushButton* connect_btn = nullptr;
    QPushButton* disconnect_btn = nullptr;
    QPushButton* connect_gsm_btn = nullptr;
    QPushButton* http_btn = nullptr;
    QPushButton* stop_btn = nullptr;  // disabled at start; the application wires it
    CommandEntry* manual_entry = nullptr;
    QPushButton* manual_send_btn = nullptr;
    LogEdit* log_text = nullptr;
    LogFindBar* find_bar = nullptr;  // under the log, hidden until Ctrl+F
    QLabel* status_bar = nullptr;
    QLabel* procedure_label = nullptr;  // right of status_bar, empty at start
};

// Lays out every control on root (title, size, sidebar, body, status bar) in the
// Disconnected state. Also wires what stays inside the window: Enter in the entry presses
// Send while it is enabled, and each command sent joins the entry's history; Ctrl+F, F3 and
// Shift+F3 find in the log, Ctrl+S and the log's menu save it.
Controls build_window(QWidget* root);

// Switches the controls between the two states; the status text is set by the caller. While
// a procedure runs, neither procedure can be started beside it, and Stop ends it.
void set_connected_state(const Controls& c, bool connected, bool procedure_running = false);

// Routes the window manager's close request to handler instead of closing the window.
class CloseHook final : public QObject {
public:
    CloseHook(QWidget* window, std::function<void()> handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> handler_;
};

}  // namespace talvero::console
