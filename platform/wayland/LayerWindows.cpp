#include "LayerWindows.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstring>

#include "ChordWatch.h"
#include "LayerShellProtocol.h"
#include "WaylandConnection.h"
#include "shell/WinConst.h"
#include "sway/SwayIpc.h"

namespace kestrio::wayland {

namespace {

// How long a request for the foreground waits for the compositor's focus.
constexpr int kFocusWaitMs = 2000;

xcb_connection_t* QtConnection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// A shared-memory buffer holding `image`, released by the compositor when done with it.
wl_buffer* BufferOf(wl_shm* shm, const QImage& image) {
    const int stride = image.width() * 4;
    const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(image.height());
    const int fd = memfd_create("kestrio-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return nullptr;
    }
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // Premultiplied 32-bit ARGB in the machine's order is the compositor's ARGB8888.
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(static_cast<char*>(pixels) + static_cast<size_t>(y) * stride,
                    image.constScanLine(y), static_cast<size_t>(stride));
    }
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, image.width(), image.height(), stride,
                                                  WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    static const wl_buffer_listener release = {
        [](void*, wl_buffer* done) { wl_buffer_destroy(done); }};
    wl_buffer_add_listener(buffer, &release, nullptr);
    return buffer;
}

}  // namespace

bool LayerWindows::Available(const WaylandConnection& wl) {
    return wl.LayerShell() && wl.Compositor() && wl.Shm() && QtConnection();
}

LayerWindows::LayerWindows(x11::X11Desktop& desktop, WaylandConnection& wl, ChordWatch& chord,
                           SwayIpc* sway)
    : desktop(desktop), wl(wl), chord(chord), sway(sway) {
    redraw.setSingleShot(true);
    QObject::connect(&redraw, &QTimer::timeout, this, [this] { DrawDirty(); });
    // A window's contents change by Qt's repaints, whatever asked for them.
    qApp->installEventFilter(this);
    // The keyboard came to a window asked into the foreground: the request is answered.
    // Qt's widgets hear nothing of it while a popup menu is open; the window's own focus
    // is told all the same.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        for (auto& [window, mirror] : mirrors) {
            const std::optional<x11::TopView> view = this->desktop.ViewOf(window);
            if (view && focus && focus == view->top->windowHandle() && mirror.wantsFocus &&
                !mirror.xHidden) {
                mirror.focusCame = true;
            }
        }
    });
}

LayerWindows::~LayerWindows() {
    if (qApp) {
        qApp->removeEventFilter(this);
    }
    for (auto& [window, mirror] : mirrors) {
        DropSurface(mirror);
    }
}

LayerWindows::Mirror* LayerWindows::Find(WindowHandle window) {
    auto found = mirrors.find(window);
    if (found != mirrors.end()) {
        return &found->second;
    }
    const std::optional<x11::TopView> view = desktop.ViewOf(window);
    if (!view || view->framed || (view->role != "main" && view->role != "list")) {
        return nullptr;
    }
    Mirror& mirror = mirrors[window];
    mirror.window = window;
    mirror.xid = desktop.NativeWindow(window);
    mirror.asked = view->top->geometry();
    if (view->role == "list" && !view->top->isVisible()) {
        // Never the compositor's to place or focus: mapped (by Qt) and unmapped (here)
        // again at once, it must not pass through the window manager.
        const uint32_t overrideRedirect = 1;
        xcb_change_window_attributes(QtConnection(), mirror.xid, XCB_CW_OVERRIDE_REDIRECT,
                                     &overrideRedirect);
        mirror.unmanaged = true;
        mirror.mirrored = true;
    }
    return &mirror;
}

void LayerWindows::Changed(WindowHandle window) {
    if (Mirror* mirror = Find(window)) {
        Update(*mirror);
    }
}

void LayerWindows::Placed(WindowHandle window, const QRect& rect) {
    if (Mirror* mirror = Find(window)) {
        mirror->asked = rect;
        Update(*mirror);
    }
}

bool LayerWindows::Activate(WindowHandle window) {
    Mirror* mirror = Find(window);
    const std::optional<x11::TopView> view = desktop.ViewOf(window);
    if (!mirror || !view || view->role != "main") {
        return false;
    }
    // A hot key's chord watch holds the keyboard in a surface of its own, and the compositor
    // gives the keyboard back to where it was when that surface goes: after the window had
    // been given it, KWin gave it back to the program in front. The watch ends first (with
    // the window in front, the X server tells of the keys), and the compositor has dropped
    // its surface before the window is asked for.
    if (chord.Watching() && chord.HoldsFocus()) {
        chord.End();
        wl.Sync();
    }
    mirror->wantsFocus = true;
    mirror->focusCame = false;
    mirror->letGo = false;
    mirror->focusWait.setRemainingTime(kFocusWaitMs);
    Update(*mirror);
    // A compositor that gives the focus elsewhere meanwhile never answers.
    QTimer::singleShot(kFocusWaitMs + 1, this, [this, window] {
        if (auto found = mirrors.find(window); found != mirrors.end()) {
            Update(found->second);
        }
    });
    // The X window's own activation follows, as on X11.
    return false;
}

void LayerWindows::Destroyed(WindowHandle window) {
    if (Mirror* mirror = Find(window)) {
        DropSurface(*mirror);
        mirrors.erase(window);
    }
}

bool LayerWindows::OffScreen(WindowHandle window) const {
    const auto found = mirrors.find(window);
    return found != mirrors.end() && found->second.xHidden;
}

std::optional<QRect> LayerWindows::KeptRect(WindowHandle window) const {
    const auto found = mirrors.find(window);
    if (found == mirrors.end()) {
        return std::nullopt;
    }
    return found->second.asked;
}

void LayerWindows::Update(Mirror& mirror) {
    const std::optional<x11::TopView> view = desktop.ViewOf(mirror.window);
    if (!view) {
        return;
    }
    // Letting clicks through: the picture. Asked into the foreground: the X window. In
    // between (the chord held, the window taking clicks again) it stays as it is, so that
    // the X window never comes up uninvited and takes the focus.
    // The compositor gives the X window the focus a moment after it is back on the screen:
    // going transparent before that (the chord released meanwhile) is not letting it go. A
    // request the compositor has not answered in time (it keeps the focus where the user has
    // it) is given up once the window lets clicks through: kept, the X window would stand
    // there taking clicks until the next request.
    const bool transparent = view->exStyle & ExStyle::Transparent;
    if (transparent && !mirror.transparent) {
        mirror.letGo = true;
    } else if (!transparent) {
        mirror.letGo = false;
    }
    const bool unanswered = !mirror.focusCame && mirror.focusWait.hasExpired();
    if ((mirror.letGo && mirror.focusCame) || (transparent && unanswered)) {
        mirror.wantsFocus = false;  // it has let the focus go, or never had it
    }
    mirror.transparent = transparent;
    if (mirror.wantsFocus) {
        mirror.mirrored = false;
    } else if (transparent) {
        mirror.mirrored = true;
    }
    const bool shown = view->top->isVisible();
    const QRect& rect = mirror.asked;
    if (shown && mirror.mirrored) {
        HideX(mirror);
        if (!mirror.surface || rect.size() != mirror.placed.size()) {
            DropSurface(mirror);
            MakeSurface(mirror, rect);
        } else if (rect.topLeft() != mirror.placed.topLeft()) {
            zwlr_layer_surface_v1_set_margin(mirror.layer, rect.y(), 0, 0, rect.x());
            wl_surface_commit(mirror.surface);
            mirror.placed = rect;
        }
        mirror.dirty = true;
        redraw.start(0);
        return;
    }
    DropSurface(mirror);
    if (shown) {
        ShowX(mirror, rect);
    } else {
        // Hidden by the program, the X window is unmapped already, and the next show maps
        // it again: then it has to be taken off the screen again. When that show is to be
        // the picture, the X window goes override-redirect now, while it is unmapped: mapped
        // through the window manager, it could be mapped by it after it was taken off.
        mirror.xHidden = false;
        if (mirror.mirrored && !mirror.unmanaged) {
            const uint32_t overrideRedirect = 1;
            xcb_change_window_attributes(QtConnection(), mirror.xid, XCB_CW_OVERRIDE_REDIRECT,
                                         &overrideRedirect);
            xcb_flush(QtConnection());
            mirror.unmanaged = true;
        }
    }
}

void LayerWindows::MakeSurface(Mirror& mirror, const QRect& rect) {
    mirror.surface = wl_compositor_create_surface(wl.Compositor());
    // Every click goes through to what lies below.
    wl_region* none = wl_compositor_create_region(wl.Compositor());
    wl_surface_set_input_region(mirror.surface, none);
    wl_region_destroy(none);
    mirror.layer = zwlr_layer_shell_v1_get_layer_surface(wl.LayerShell(), mirror.surface, nullptr,
                                                         ZWLR_LAYER_SHELL_V1_LAYER_TOP, "kestrio");
    static const zwlr_layer_surface_v1_listener listener = {
        [](void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t, uint32_t) {
            auto* self = static_cast<LayerWindows*>(data);
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            for (auto& [window, mirror] : self->mirrors) {
                if (mirror.layer == layer) {
                    mirror.configured = true;
                    self->Draw(mirror);
                }
            }
        },
        [](void* data, zwlr_layer_surface_v1* layer) {
            auto* self = static_cast<LayerWindows*>(data);
            for (auto& [window, mirror] : self->mirrors) {
                if (mirror.layer == layer) {
                    self->DropSurface(mirror);
                }
            }
        },
    };
    zwlr_layer_surface_v1_add_listener(mirror.layer, &listener, this);
    zwlr_layer_surface_v1_set_size(mirror.layer, static_cast<uint32_t>(rect.width()),
                                   static_cast<uint32_t>(rect.height()));
    zwlr_layer_surface_v1_set_anchor(
        mirror.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // Placed from the screen's corner, whatever panels take room.
    zwlr_layer_surface_v1_set_exclusive_zone(mirror.layer, -1);
    zwlr_layer_surface_v1_set_margin(mirror.layer, rect.y(), 0, 0, rect.x());
    zwlr_layer_surface_v1_set_keyboard_interactivity(mirror.layer, 0);
    wl_surface_commit(mirror.surface);
    mirror.placed = rect;
    mirror.configured = false;
    wl.Flush();
}

void LayerWindows::DropSurface(Mirror& mirror) {
    if (mirror.layer) {
        zwlr_layer_surface_v1_destroy(mirror.layer);
        mirror.layer = nullptr;
    }
    if (mirror.surface) {
        wl_surface_destroy(mirror.surface);
        mirror.surface = nullptr;
    }
    mirror.configured = false;
    wl.Flush();
}

void LayerWindows::Draw(Mirror& mirror) {
    mirror.dirty = false;
    const std::optional<x11::TopView> view = desktop.ViewOf(mirror.window);
    if (!view || !mirror.surface || !mirror.configured) {
        return;
    }
    drawing = true;
    const QImage window = view->top->grab().toImage();
    drawing = false;
    QImage picture(mirror.placed.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        // The layered opacity, as the X desktop's compositor applies it.
        const bool layered = (view->exStyle & ExStyle::Layered) && view->alpha;
        painter.setOpacity(layered ? *view->alpha / 255.0 : 1.0);
        painter.drawImage(0, 0, window);
    }
    if (wl_buffer* buffer = BufferOf(wl.Shm(), picture)) {
        wl_surface_attach(mirror.surface, buffer, 0, 0);
        wl_surface_damage_buffer(mirror.surface, 0, 0, picture.width(), picture.height());
        wl_surface_commit(mirror.surface);
        wl.Flush();
    }
}

void LayerWindows::DrawDirty() {
    for (auto& [window, mirror] : mirrors) {
        if (mirror.dirty && mirror.surface) {
            Draw(mirror);
        }
    }
}

void LayerWindows::HideX(Mirror& mirror) {
    if (mirror.xHidden) {
        return;
    }
    xcb_connection_t* qt = QtConnection();
    xcb_unmap_window(qt, mirror.xid);
    // Off the screen it is the program's own again, never the window manager's.
    const uint32_t overrideRedirect = 1;
    xcb_change_window_attributes(qt, mirror.xid, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    mirror.unmanaged = true;
    // Where the program keeps it, whatever the window manager did: Qt reads its window's
    // place back from the server.
    const uint32_t place[] = {
        static_cast<uint32_t>(mirror.asked.x()), static_cast<uint32_t>(mirror.asked.y()),
        static_cast<uint32_t>(mirror.asked.width()), static_cast<uint32_t>(mirror.asked.height())};
    xcb_configure_window(qt, mirror.xid,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         place);
    xcb_flush(qt);
    mirror.xHidden = true;
}

void LayerWindows::ShowX(Mirror& mirror, const QRect& rect) {
    if (mirror.xHidden || mirror.unmanaged) {
        // Mapped by the window manager, which gives it the focus. A window the program
        // showed while it was still override-redirect is mapped again to reach it.
        xcb_connection_t* qt = QtConnection();
        if (!mirror.xHidden) {
            xcb_unmap_window(qt, mirror.xid);
        }
        const uint32_t overrideRedirect = 0;
        xcb_change_window_attributes(qt, mirror.xid, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_map_window(qt, mirror.xid);
        xcb_flush(qt);
        mirror.xHidden = false;
        mirror.unmanaged = false;
    }
    if (!sway) {
        return;
    }
    // The window manager places a window it maps; sway moves it where the program keeps
    // it once it has mapped it.
    // Only moves: nothing here may take the focus from where the user has put it since.
    const std::string id = "[id=" + std::to_string(mirror.xid);
    const std::string place = id + " tiling] floating enable; " + id +
                              "] sticky enable, move absolute position " +
                              std::to_string(rect.x()) + " " + std::to_string(rect.y());
    for (const int ms : {0, 50, 150, 400}) {
        QTimer::singleShot(ms, this, [this, place] { sway->Command(place); });
    }
}

bool LayerWindows::eventFilter(QObject* object, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate) {
        // The keyboard came to (or went from) a window on the screen as asked: the request
        // is answered. Qt tells this before the program hears of it.
        for (auto& [window, mirror] : mirrors) {
            const std::optional<x11::TopView> view = desktop.ViewOf(window);
            if (view && object == view->top && mirror.wantsFocus && !mirror.xHidden) {
                mirror.focusCame = true;
            }
        }
        return false;
    }
    if (type == QEvent::Expose) {
        for (auto& [window, mirror] : mirrors) {
            const std::optional<x11::TopView> view = desktop.ViewOf(window);
            if (!view || object != view->top->windowHandle()) {
                continue;
            }
            if (mirror.xHidden) {
                // An X window off the screen came back: a window manager that had the map
                // request before the window went override-redirect answered it late.
                xcb_unmap_window(QtConnection(), mirror.xid);
                xcb_flush(QtConnection());
            } else if (mirror.wantsFocus && !mirror.focusCame && !mirror.unmanaged) {
                // Back on the screen for the focus: asked for again now that the window
                // manager has it. The first request went with the map, and KWin passes over
                // a request for a window it has not taken up yet; mapping it, it may then
                // keep the focus where the user had it.
                desktop.AskForActivation(mirror.xid);
            }
        }
        return false;
    }
    if (drawing ||
        (type != QEvent::UpdateRequest && type != QEvent::UpdateLater && type != QEvent::Paint)) {
        return false;
    }
    for (auto& [window, mirror] : mirrors) {
        if (!mirror.surface || mirror.dirty) {
            continue;
        }
        const std::optional<x11::TopView> view = desktop.ViewOf(window);
        if (!view) {
            continue;
        }
        auto* widget = qobject_cast<QWidget*>(object);
        if ((widget && widget->window() == view->top) || object == view->top->windowHandle()) {
            mirror.dirty = true;
            redraw.start(30);
        }
    }
    return false;
}

}  // namespace kestrio::wayland
