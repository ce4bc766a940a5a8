// The Qt widgets behind the program's windows: the top-level window with its sizing
// border, the client area that paints the dialog's background and takes its mouse input,
// the hot-key control, the tray icon and its balloon.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>

#include "KeyTable.h"
#include "shell/Platform.h"

class QSystemTrayIcon;

namespace kestrio::x11 {

class X11Desktop;
struct WindowRec;

// The program's icon (resource 128), at 16 and 32 pixels.
QIcon ProgramIcon();

// A text of the core as a Qt string.
QString ToQString(std::u16string_view text);

class TopWidget : public QWidget {
public:
    TopWidget(X11Desktop& desktop, WindowRec& rec, QWidget* parent, Qt::WindowFlags flags);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Qt::Edges EdgesAt(QPoint point) const;

    X11Desktop& desktop;
    WindowRec& rec;
};

class ClientWidget : public QWidget {
public:
    ClientWidget(X11Desktop& desktop, WindowRec& rec, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Mouse(QMouseEvent* event, uint32_t message);

    X11Desktop& desktop;
    WindowRec& rec;
};

// The mouse message numbers and their wParam (MK_* flags) and lParam (client x, y).
uint32_t MouseButtonMessage(Qt::MouseButton button, bool press);
uintptr_t MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
intptr_t MousePosition(QPoint point);

// Records a key with its modifiers into the stored word: the virtual key in the low byte,
// HOTKEYF_* above. Backspace or Delete alone clears it; Escape and Enter alone go to the
// dialog; Tab moves the focus.
class HotKeyEdit : public QLineEdit {
public:
    // `unshifted` gives the keysym of a keycode's first column, so that Shift+1 records
    // the key 1 and not "!".
    HotKeyEdit(std::function<KeySym(uint32_t keycode)> unshifted, QWidget* parent);
    void SetWord(uint32_t word);
    uint32_t Word() const { return word; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ShowModifiers(Qt::KeyboardModifiers modifiers);

    std::function<KeySym(uint32_t)> unshifted;
    uint32_t word = 0;
};

// A balloon: a small popup by the tray icon that never takes the focus.
class Balloon : public QWidget {
public:
    Balloon();
    void Show(const QString& text, QRect anchor, int timeoutMs);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label;
    QTimer timeout;
};

// The notification-area icon: an XEmbed tray icon through Qt, clicks passed to the
// owner window as the callback message, balloons as a Balloon beside it.
class TrayIcon {
public:
    explicit TrayIcon(X11Desktop& desktop);
    ~TrayIcon();
    bool Apply(uint32_t operation, const NotifyIconData& data);
    bool Shown() const;
    QString BalloonText() const;
    QSystemTrayIcon* Icon() const { return icon; }

private:
    X11Desktop& desktop;
    QSystemTrayIcon* icon = nullptr;
    Balloon balloon;
    std::optional<NotifyIconData> record;  // the shell's record; empty while no icon is shown
};

}  // namespace kestrio::x11
