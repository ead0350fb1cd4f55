#pragma once
// The one window: sidebar controls on the left, the log on the right, the status bar
// along the bottom. Only layout and control states live here; what the controls do is
// wired by the application object.

#include "console/log_edit.h"

#include <QObject>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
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
    QPushButton* stop_btn = nullptr;
    QLineEdit* manual_entry = nullptr;
    QPushButton* manual_send_btn = nullptr;
    LogEdit* log_text = nullptr;
    QLabel* status_bar = nullptr;
    QLabel* procedure_label = nullptr;  // beside status_bar: the procedure running, its wait
};

// Lays out every control on root (title, size, sidebar, body, status bar) in the
// Disconnected state.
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
