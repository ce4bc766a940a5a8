// Window styles as the X11 desktop shows them: the window manager's states for the extended
// styles, the opacity property, the input shape that lets clicks through, window classes and
// the colours the dialogs ask for.
#include <xcb/shape.h>
#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "Widgets.h"
#include "X11Desktop.h"
#include "shell/Text.h"

namespace kestrio::x11 {

namespace {

// The red component sits in the lowest byte: 0x00336699 becomes red 0x99, green 0x66 and blue
// 0x33.
QColor FromColorRef(uint32_t color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

}  // namespace

// Bits are removed before others are added, so a bit named in both arguments ends up set. An
// unknown window is ignored.
void X11Desktop::ModifyStyleEx(WindowHandle window, uint32_t remove, uint32_t add) {
    WindowRec* rec = FindWindow(window);
    if (!rec) {
        return;
    }
    const uint32_t before = rec->exStyle;
    rec->exStyle = (rec->exStyle & ~remove) | add;
    ApplyExStyle(*rec, before);
}

// Expects rec.exStyle to hold the new styles already, with the old ones in before. The exclusive
// or leaves only the bits that differ, so untouched styles cause no X requests.
void X11Desktop::ApplyExStyle(WindowRec& rec, uint32_t before) {
    const uint32_t changed = before ^ rec.exStyle;
    if (changed & (ExStyle::ToolWindow | ExStyle::AppWindow)) {
        // AppWindow outweighs ToolWindow, but an owned window is kept out of the taskbar and the
        // pager whatever its styles say.
        const bool skip =
            ((rec.exStyle & ExStyle::ToolWindow) && !(rec.exStyle & ExStyle::AppWindow)) ||
            rec.owner != kNoWindow;
        SetNetWmState(rec, x->atoms.netWmStateSkipTaskbar, skip);
        SetNetWmState(rec, x->atoms.netWmStateSkipPager, skip);
    }
    if (changed & ExStyle::Topmost) {
        SetNetWmState(rec, x->atoms.netWmStateAbove, rec.exStyle & ExStyle::Topmost);
    }
    if (changed & ExStyle::Transparent) {
        SetInputTransparent(rec, rec.exStyle & ExStyle::Transparent);
    }
    // Only the loss of the style needs work here: the stored alpha is dropped and the property
    // deleted. A window that becomes layered keeps its look until SetLayeredWindowAttributes gives
    // it an opacity.
    if ((changed & ExStyle::Layered) && !(rec.exStyle & ExStyle::Layered)) {
        rec.alpha.reset();
        SetOpacityProperty(rec);
    }
    if (presenter && changed) {
        presenter->Changed(rec.handle);
    }
}

// netStates holds the states wanted for the window, and a request that changes nothing stops at
// the first test. The set is updated before the visibility check because WriteNetWmState writes
// from it. For a visible window the message carries 1 to add or 0 to remove, then the atom.
void X11Desktop::SetNetWmState(WindowRec& rec, uint32_t atom, bool on) {
    if (on == rec.netStates.contains(atom)) {
        return;
    }
    if (on) {
        rec.netStates.insert(atom);
    } else {
        rec.netStates.erase(atom);
    }
    if (!rec.top->isVisible()) {
        WriteNetWmState(rec);
        return;
    }
    // A mapped window's state belongs to the window manager: ask it.
    x->AskWindowManager(static_cast<xcb_window_t>(rec.top->winId()), x->atoms.netWmState,
                        {on ? 1u : 0u, atom, 0, 1, 0});
}

// Does nothing once the window is visible, since from then on changes have to go through the
// window manager.
void X11Desktop::WriteNetWmState(WindowRec& rec) {
    if (!rec.top || rec.top->isVisible()) {
        return;
    }
    // Before mapping the window owns the property; Qt merges what it finds there with its
    // own states when it maps the window.
    xcb_connection_t* qt = QtConnection();
    const auto window = static_cast<xcb_window_t>(rec.top->winId());
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        qt, xcb_get_property(qt, 0, window, x->atoms.netWmState, XCB_ATOM_ATOM, 0, 1024), nullptr));
    std::vector<xcb_atom_t> atoms;
    // A missing property, or one of another type or format, counts as an empty list. The value
    // length is in bytes, so 12 bytes are 3 atoms.
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        atoms.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    const xcb_atom_t managed[] = {x->atoms.netWmStateAbove, x->atoms.netWmStateSkipTaskbar,
                                  x->atoms.netWmStateSkipPager};
    // Only the three states managed here are taken out; others already in the property survive the
    // rewrite. If it holds Above and a foreign state while netStates holds only SkipTaskbar, the
    // result is the foreign state and SkipTaskbar.
    std::erase_if(atoms, [&](xcb_atom_t a) {
        return std::find(std::begin(managed), std::end(managed), a) != std::end(managed);
    });
    for (const uint32_t a : rec.netStates) {
        atoms.push_back(a);
    }
    xcb_change_property(qt, XCB_PROP_MODE_REPLACE, window, x->atoms.netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(qt);
}

// The shape and the opacity go through the backend's own connection, so that its later
// questions about them see them applied.
void X11Desktop::SetInputTransparent(WindowRec& rec, bool transparent) {
    // Without the Shape extension clicks cannot be let through, and the window goes on taking
    // input.
    if (!x->hasShape) {
        return;
    }
    xcb_connection_t* qt = x->conn;
    const auto window = static_cast<xcb_window_t>(rec.top->winId());
    if (transparent) {
        // An empty input shape: the pointer falls through to whatever lies below.
        xcb_shape_rectangles(qt, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             window, 0, 0, 0, nullptr);
    } else {
        // Setting no mask removes the input shape, which gives the window its default input area
        // back. An empty rectangle list would do the opposite.
        xcb_shape_mask(qt, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_PIXMAP_NONE);
    }
    xcb_flush(qt);
}

void X11Desktop::SetOpacityProperty(WindowRec& rec) {
    xcb_connection_t* qt = x->conn;
    const auto window = static_cast<xcb_window_t>(rec.top->winId());
    if (rec.alpha) {
        // Spreads the 8-bit alpha over 32 bits by repeating the byte: 0x80 becomes 0x80808080 and
        // 0xFF becomes 0xFFFFFFFF, fully opaque. The product cannot overflow.
        const uint32_t value = static_cast<uint32_t>(*rec.alpha) * 0x01010101u;
        xcb_change_property(qt, XCB_PROP_MODE_REPLACE, window, x->atoms.netWmWindowOpacity,
                            XCB_ATOM_CARDINAL, 32, 1, &value);
    } else {
        // No property means an opaque window, so deleting it undoes an earlier opacity.
        xcb_delete_property(qt, window, x->atoms.netWmWindowOpacity);
    }
    xcb_flush(qt);
}

// The colour argument is ignored. Without the Alpha flag the call succeeds and changes nothing.
bool X11Desktop::SetLayeredWindowAttributes(WindowHandle window, uint32_t, uint8_t alpha,
                                            uint32_t flags) {
    WindowRec* rec = FindWindow(window);
    // An opacity means nothing until the window is layered.
    if (!rec || !(rec->exStyle & ExStyle::Layered)) {
        return false;
    }
    if (flags & Lwa::Alpha) {
        rec->alpha = alpha;
        SetOpacityProperty(*rec);
        // The style bits have not changed, so ApplyExStyle does not run and the presenter has to
        // be told from here.
        if (presenter) {
            presenter->Changed(window);
        }
    }
    return true;
}

void X11Desktop::SetWindowClass(QWidget* widget, const std::string& role) {
    // WM_CLASS is two strings, instance and class, each with its own terminating zero. The zeros
    // are appended as characters so that they count in size(): the role "message" gives 16 + 8 =
    // 24 bytes.
    const std::string value = "kestrio-" + role + '\0' + "Kestrio" + '\0';
    xcb_connection_t* qt = QtConnection();
    xcb_change_property(qt, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(widget->winId()),
                        XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(value.size()),
                        value.data());
    xcb_flush(qt);
}

// The length is that of the UTF-8 bytes, not of the UTF-16 units, and no terminating zero is
// written. An empty text leaves an empty property.
void X11Desktop::SetTextProperty(QWidget* widget, const std::u16string& text) {
    const std::string utf8 = ToUtf8(text);
    xcb_connection_t* qt = QtConnection();
    xcb_change_property(qt, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(widget->winId()),
                        x->atoms.kestrioText, x->atoms.utf8String, 8,
                        static_cast<uint32_t>(utf8.size()), utf8.data());
    xcb_flush(qt);
}

// An empty result means that the dialog has no wish and the caller keeps the palette's colour. It
// differs from a colour of 0, which is black.
std::optional<QColor> X11Desktop::CtlColor(WindowRec& rec, WindowHandle control,
                                           kestrio::CtlColor type) {
    if (!rec.dialog) {
        return std::nullopt;
    }
    const std::optional<uint32_t> color = rec.dialog->OnCtlColor(control, type);
    if (!color) {
        return std::nullopt;
    }
    return FromColorRef(*color);
}

void X11Desktop::PaintBackground(WindowRec& rec, QWidget* widget) {
    QPainter painter(widget);
    // The dialog's own handle stands in for the control when the background itself is asked about.
    const std::optional<QColor> color = CtlColor(rec, rec.handle, CtlColor::Dlg);
    painter.fillRect(widget->rect(), color.value_or(widget->palette().color(QPalette::Window)));
}

void X11Desktop::RefreshControlColors(WindowRec& rec) {
    for (const auto& control : rec.controls) {
        // Other kinds of control keep their palette.
        if (control->kind != ControlKind::Edit && control->kind != ControlKind::ListBox) {
            continue;
        }
        const std::optional<QColor> color =
            CtlColor(rec, control->handle,
                     control->kind == ControlKind::Edit ? CtlColor::Edit : CtlColor::ListBox);
        // Starts from the application's palette, not from the widget's current one, so that a
        // colour the dialog no longer asks for disappears again.
        QPalette palette = QApplication::palette(control->widget);
        if (color) {
            palette.setColor(QPalette::Base, *color);
        }
        // Setting a palette makes the widget update itself, so it is skipped when the base colour
        // is already right.
        if (control->widget->palette().color(QPalette::Base) != palette.color(QPalette::Base)) {
            control->widget->setPalette(palette);
        }
    }
}

}  // namespace kestrio::x11
