// The program's frameless windows (the main window and the list window) on a Wayland
// compositor with layer-shell.
//
// XWayland cannot give what they need: the compositor places an X window where it likes,
// ignores its opacity property and gives it every click over it, input shape or not. So
// while a window is to let clicks through (and the list window always is), the compositor
// is shown a picture of it instead: a layer-shell surface of the program's own, at the
// window's rectangle above other windows, drawn with the window's opacity and with an empty
// input region; its X window is taken off the screen meanwhile (unmapped behind Qt's back,
// so that for the program nothing changes). When the program wants the main window in the
// foreground (focus mode), the X window comes back for the keyboard, placed at its
// rectangle through the compositor where it can be asked (sway's IPC).
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <map>
#include <memory>

#include "X11Desktop.h"

struct wl_surface;
struct zwlr_layer_surface_v1;

namespace kestrio::wayland {

class ChordWatch;
class SwayIpc;
class WaylandConnection;

class LayerWindows final : public QObject, public x11::WindowPresenter {
public:
    // Whether the compositor offers what this needs.
    static bool Available(const WaylandConnection& wl);
    LayerWindows(x11::X11Desktop& desktop, WaylandConnection& wl, ChordWatch& chord, SwayIpc* sway);
    ~LayerWindows() override;

    void Changed(WindowHandle window) override;
    void Placed(WindowHandle window, const QRect& rect) override;
    bool Activate(WindowHandle window) override;
    void Destroyed(WindowHandle window) override;
    bool OffScreen(WindowHandle window) const override;
    std::optional<QRect> KeptRect(WindowHandle window) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    struct Mirror {
        WindowHandle window = kNoWindow;
        uint32_t xid = 0;
        wl_surface* surface = nullptr;
        zwlr_layer_surface_v1* layer = nullptr;
        bool configured = false;
        QRect placed;              // the surface's rectangle as last asked for
        bool xHidden = false;      // its X window was taken off the screen
        bool unmanaged = false;    // its X window is override-redirect: mapped, it shows as is
        bool wantsFocus = false;   // the program asked for it in the foreground
        bool focusCame = false;    // since then its X window has had the keyboard
        bool letGo = false;        // since then the program made it transparent again
        QDeadlineTimer focusWait;  // how long the request waits for the compositor
        bool mirrored = false;     // shown as the picture
        bool transparent = false;  // lets clicks through, as last seen
        QRect asked;               // the rectangle the program keeps it at
        bool dirty = true;
    };
    Mirror* Find(WindowHandle window);
    void Update(Mirror& mirror);
    void MakeSurface(Mirror& mirror, const QRect& rect);
    void DropSurface(Mirror& mirror);
    void Draw(Mirror& mirror);
    void DrawDirty();
    void HideX(Mirror& mirror);
    void ShowX(Mirror& mirror, const QRect& rect);

    x11::X11Desktop& desktop;
    WaylandConnection& wl;
    ChordWatch& chord;
    SwayIpc* sway;
    std::map<WindowHandle, Mirror> mirrors;
    QTimer redraw;
    bool drawing = false;  // the paints of a picture being taken are not news
};

}  // namespace kestrio::wayland
