// The program's windows and dialogs, realised from the resource templates: their records,
// building and destroying them, geometry and texts. Styles, opacity and shapes are in
// X11Styles.cpp, the dialogs' keys and controls in X11DialogControls.cpp.
#include <qguiapplication_platform.h>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSlider>

#include <algorithm>

#include "DialogLayout.h"
#include "EditControl.h"
#include "Widgets.h"
#include "X11Desktop.h"
#include "shell/Text.h"

namespace kestrio::x11 {

namespace {

std::u16string FromQString(const QString& text) {
    return text.toStdU16String();
}

// The other desktop rounds dialog units to the nearest pixel.
int MulDiv(int value, int numerator, int denominator) {
    // The product is formed in 64 bits, so two large int operands cannot overflow before the
    // division.
    const long long product = static_cast<long long>(value) * numerator;
    // Integer division truncates toward zero, so half the denominator is added to the magnitude
    // and the sign is put back afterwards. Halves round away from zero: 5 * 6 / 4 gives (30 + 2) /
    // 4 = 8, and -5 gives -8.
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
}

}  // namespace

// A horizontal unit is a quarter of the average character width: 50 units at baseX 7 are 350 / 4 =
// 87.5, rounded to 88.
int DialogUnitsToPixelsX(int units, int baseX) {
    return MulDiv(units, baseX, 4);
}

// A vertical unit is an eighth of the character height: 14 units at baseY 15 are 210 / 8 = 26.25,
// rounded to 26.
int DialogUnitsToPixelsY(int units, int baseY) {
    return MulDiv(units, baseY, 8);
}

// ---- Lookups -----------------------------------------------------------------------------------

WindowRec* X11Desktop::FindWindow(WindowHandle handle) const {
    auto it = windows.find(handle);
    return it == windows.end() ? nullptr : it->second.get();
}

// The map holds plain pointers. Each record is owned by its window's controls list, and
// DestroyWindowRec takes the entry out before the record is freed.
ControlRec* X11Desktop::FindControl(WindowHandle handle) const {
    auto it = controls.find(handle);
    return it == controls.end() ? nullptr : it->second;
}

// Matches the top widget alone; the client widget or a control inside the window gives null.
WindowRec* X11Desktop::WindowOfWidget(const QWidget* widget) const {
    if (!widget) {
        return nullptr;
    }
    for (const auto& [handle, rec] : windows) {
        if (rec->top == widget) {
            return rec.get();
        }
    }
    return nullptr;
}

ControlRec* X11Desktop::ControlOfWidget(const QWidget* widget) const {
    if (!widget) {
        return nullptr;
    }
    for (const auto& [handle, control] : controls) {
        if (control->widget == widget) {
            return control;
        }
        // Edits with several lines and list boxes are scroll areas, whose mouse events arrive at
        // the viewport, a child widget. The viewport must therefore lead to the same control as
        // the widget itself.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control->widget);
            area && area->viewport() == widget) {
            return control;
        }
    }
    return nullptr;
}

// For a window this is the client widget, not the top one, so GetClientRect measures without the
// border.
QWidget* X11Desktop::WidgetOf(WindowHandle handle) const {
    if (WindowRec* rec = FindWindow(handle)) {
        return rec->client;
    }
    if (ControlRec* control = FindControl(handle)) {
        return control->widget;
    }
    return nullptr;
}

uint32_t X11Desktop::NativeWindow(WindowHandle window) {
    WindowRec* rec = FindWindow(window);
    // winId() makes Qt create the X window if there is none yet; 0 stands for an unknown handle.
    return rec && rec->top ? static_cast<uint32_t>(rec->top->winId()) : 0;
}

xcb_connection_t* X11Desktop::QtConnection() const {
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Two connections to the X server have no common order of requests, so work on Qt's windows
    // belongs on Qt's connection. The program's own one serves when Qt offers none.
    return native ? native->connection() : x->conn;
}

// ---- Building windows from templates ---------------------------------------------------------

WindowRec* X11Desktop::BuildWindow(CDialog& dialog, const DialogTemplate& tmpl,
                                   WindowHandle owner) {
    // The record is filled in through rec while made still owns it. FindWindow does not know the
    // handle until the record enters windows near the end.
    auto made = std::make_unique<WindowRec>();
    WindowRec& rec = *made;
    rec.handle = nextHandle++;
    rec.dialog = &dialog;
    // The template is kept by address and its style is read again in SetWindowRect and
    // GetWindowPlacement, so it must outlive the window.
    rec.tmpl = &tmpl;
    rec.owner = owner;
    rec.exStyle = tmpl.exStyle;
    switch (tmpl.id) {
        case Res::MainDialog:
            rec.role = "main";
            break;
        case Res::ListDialog:
            rec.role = "list";
            break;
        case Res::SettingsDialog:
            rec.role = "settings";
            break;
        default:
            rec.role = "dialog-" + std::to_string(tmpl.id);
            break;
    }

    // The template's font stands for the desktop's dialog font at the template's size;
    // its average character and height make the dialog units.
    const QFont font = DialogFont(tmpl);
    const BaseUnits units = BaseUnitsOf(font);

    // All the bits of Caption must be set, not just some of them: a window with only part of them
    // gets no title bar.
    const bool caption = (tmpl.style & Style::Caption) == Style::Caption;
    // A sizable window without a caption has no window manager frame, so the border lies inside
    // the top widget: 3 pixels on each side that the client widget leaves free.
    rec.border = (tmpl.style & Style::ThickFrame) && !caption ? 3 : 0;
    Qt::WindowFlags flags;
    if (caption) {
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    } else {
        flags = Qt::Tool | Qt::FramelessWindowHint;
    }
    if (tmpl.exStyle & ExStyle::Topmost) {
        flags |= Qt::WindowStaysOnTopHint;
        // The set is the program's own record of _NET_WM_STATE. WriteNetWmState is called on it
        // below, and SetWindowPosTopmost looks in it before asking for the state again.
        rec.netStates.insert(x->atoms.netWmStateAbove);
    }
    WindowRec* ownerRec = FindWindow(owner);
    // With the owner's top widget as its Qt parent the window stays above its owner, but deleting
    // the owner would also delete it. That is one reason why DestroyWindowRec ends the owned
    // windows first.
    rec.top = new TopWidget(*this, rec, ownerRec ? ownerRec->top : nullptr, flags);
    rec.top->setFont(font);
    rec.top->setWindowTitle(ToQString(tmpl.caption));
    rec.top->setWindowIcon(ProgramIcon());
    rec.top->installEventFilter(bridge.get());
    rec.client = new ClientWidget(*this, rec, rec.top);
    rec.client->setFont(font);

    const QRect client = DialogRect(tmpl.x, tmpl.y, tmpl.cx, tmpl.cy, units);
    // The template measures the client area, so the border is added outside it: a client 200 wide
    // with a border of 3 needs a top widget 206 wide.
    const int width = client.width() + 2 * rec.border;
    const int height = client.height() + 2 * rec.border;
    QPoint at = client.topLeft();
    if (caption) {
        // A dialog with a caption opens in the middle of the screen.
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        at = area.center() - QPoint(width / 2, height / 2);
    }
    rec.top->setGeometry(QRect(at, QSize(width, height)));
    rec.client->setGeometry(rec.border, rec.border, width - 2 * rec.border,
                            height - 2 * rec.border);

    // The callback makes a control and returns its widget. It relies on CreateControl appending
    // the new record last, so that back() is the one just made.
    LayOutControls(tmpl, font, units, [&](const ControlTemplate& control) {
        CreateControl(rec, control);
        return rec.controls.back()->widget;
    });
    // Group boxes are frames drawn behind the controls they surround.
    for (const auto& control : rec.controls) {
        if (control->kind == ControlKind::GroupBox) {
            control->widget->lower();
        }
    }

    // Owned windows and tool windows stay out of the task bar and the pager.
    if (owner != kNoWindow || (rec.exStyle & ExStyle::ToolWindow)) {
        rec.netStates.insert(x->atoms.netWmStateSkipTaskbar);
        rec.netStates.insert(x->atoms.netWmStateSkipPager);
    }
    // Forces the X window into being, since its class and state properties can only be set on a
    // window that exists. They should be in place before it is mapped, when the window manager
    // reads them.
    rec.top->winId();
    SetWindowClass(rec.top, rec.role);
    WriteNetWmState(rec);

    const WindowHandle handle = rec.handle;
    // From here on the handle can be found, as a handler of the size message below may need. The
    // record is on the heap, so rec stays valid when its ownership moves into the map.
    windows.emplace(handle, std::move(made));
    // Set before LayoutClient, so the dialog knows its handle when the first size message reaches
    // it.
    dialog.m_hWnd = handle;
    LayoutClient(rec, true);
    RefreshControlColors(rec);
    return &rec;
}

// Makes the Qt widget for one template control, turns its signals into Command messages and files
// the record twice: in rec.controls, which owns it, and in the controls map, which finds it by
// handle. The widget is a child of rec.client, so Qt deletes it with the window.
void X11Desktop::CreateControl(WindowRec& rec, const ControlTemplate& ct) {
    auto control = std::make_unique<ControlRec>();
    control->handle = nextHandle++;
    control->id = ct.id;
    control->kind = ct.kind;
    control->style = ct.style;
    control->window = &rec;
    const WindowHandle handle = control->handle;
    const int id = ct.id;
    const WindowHandle window = rec.handle;
    const QString text = ToQString(ct.text);
    QWidget* widget = nullptr;
    // Copies of this lambda live on in the signal handlers after the function has returned, so it
    // captures handles and the id by value and no reference to rec or to a local.
    auto command = [this, window, handle, id](uint32_t notify) {
        ++inputEpoch;
        // The id goes in the low word and the notification in the high one: id 5 with notification
        // 2 makes 0x00020005. The control's handle travels in the second parameter.
        Deliver(window, Msg::Command, MakeLong(static_cast<uint32_t>(id), notify),
                static_cast<intptr_t>(handle));
    };
    switch (ct.kind) {
        case ControlKind::Edit:
            if (ct.style & Style::EsMultiline) {
                auto* edit = new EditControl(rec.client);
                edit->setVerticalScrollBarPolicy(
                    (ct.style & Style::VScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
                edit->setHorizontalScrollBarPolicy(
                    (ct.style & Style::HScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
                if (!(ct.style & Style::Border)) {
                    edit->setFrameShape(QFrame::NoFrame);
                }
                edit->SetOnUserEdit([command] { command(Notify::EditChange); });
                edit->SetOnRefused([command] { command(Notify::EditMaxText); });
                // Mouse events of a scroll area go to its viewport, so the filter is needed there
                // as well as on the widget, which gets it at the end of the function.
                edit->viewport()->installEventFilter(bridge.get());
                widget = edit;
            } else {
                auto* edit = new QLineEdit(text, rec.client);
                edit->setFrame(ct.style & Style::Border);
                // textEdited reports the user's changes only. A SetWindowText call on this field
                // therefore sends no EditChange.
                QObject::connect(edit, &QLineEdit::textEdited, bridge.get(),
                                 [command] { command(Notify::EditChange); });
                widget = edit;
            }
            break;
        case ControlKind::ListBox: {
            auto* list = new QListWidget(rec.client);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            // Lets Qt measure one row instead of each, which holds only while the rows are equally
            // high.
            list->setUniformItemSizes(true);
            list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
            list->setVerticalScrollBarPolicy((ct.style & Style::VScroll) ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            if (!(ct.style & Style::Border)) {
                list->setFrameShape(QFrame::NoFrame);
            }
            list->viewport()->installEventFilter(bridge.get());
            widget = list;
            break;
        }
        case ControlKind::PushButton: {
            // The cast is unchecked and relies on NewLabelWidget making a QPushButton for this
            // kind, as the check box below relies on a QCheckBox.
            auto* button = static_cast<QPushButton*>(NewLabelWidget(ct.kind, text, rec.client));
            // Keeps Qt from choosing by itself which button the Enter key presses.
            button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked, bridge.get(),
                             [command] { command(Notify::ButtonClicked); });
            widget = button;
            break;
        }
        case ControlKind::CheckBox: {
            // The clicked signal is used here because toggled would also fire when the program
            // itself sets or clears the tick.
            auto* box = static_cast<QCheckBox*>(NewLabelWidget(ct.kind, text, rec.client));
            // The box is ticked or cleared first, then the dialog hears of the click.
            QObject::connect(box, &QCheckBox::clicked, bridge.get(),
                             [command] { command(Notify::ButtonClicked); });
            widget = box;
            break;
        }
        case ControlKind::Static:
        case ControlKind::GroupBox:
            widget = NewLabelWidget(ct.kind, text, rec.client);
            break;
        case ControlKind::Trackbar: {
            auto* slider = new QSlider(Qt::Horizontal, rec.client);
            slider->setRange(0, 100);
            slider->setTickPosition((ct.style & Style::TbsNoTicks) ? QSlider::NoTicks
                                                                   : QSlider::TicksBelow);
            widget = slider;
            break;
        }
        case ControlKind::HotKey:
            widget = new HotKeyEdit(
                [this](uint32_t keycode) {
                    return keyboard->KeySymOf(static_cast<xcb_keycode_t>(keycode), 0);
                },
                rec.client);
            break;
    }
    // A tab stop style on static text or a group box is ignored, as these take no input.
    const bool focusable = (ct.style & Style::TabStop) && ct.kind != ControlKind::Static &&
                           ct.kind != ControlKind::GroupBox;
    if (!focusable) {
        widget->setFocusPolicy(Qt::NoFocus);
    } else if (ct.kind != ControlKind::HotKey) {
        // StrongFocus accepts both Tab and a mouse click. A HotKeyEdit is passed over and keeps
        // the policy it already has.
        widget->setFocusPolicy(Qt::StrongFocus);
    }
    // The window is not on screen yet, so this only records whether the control will appear with
    // it. InitDialog therefore asks isHidden(), which reads that record; isVisible() would still
    // be false.
    widget->setVisible(ct.style & Style::Visible);
    widget->installEventFilter(bridge.get());
    control->widget = widget;
    // The pointer must be taken before the next line moves the record into rec.controls; its
    // address does not change with the move.
    controls.emplace(handle, control.get());
    rec.controls.push_back(std::move(control));
}

// Runs the dialog's own set-up and then, if that returned true, gives the focus to the first
// usable tab stop. False means the dialog has seen to the focus itself.
void X11Desktop::InitDialog(WindowRec& rec) {
    const WindowHandle handle = rec.handle;
    const bool setFocus = rec.dialog->OnInitDialog();
    // OnInitDialog runs program code that may destroy the window, so rec is not used after it: the
    // handle saved before the call is looked up again.
    WindowRec* live = FindWindow(handle);
    if (!live || !setFocus) {
        return;
    }
    // The first tab stop takes the focus, as the dialog manager does.
    for (const auto& control : live->controls) {
        if ((control->style & Style::TabStop) && control->widget->focusPolicy() != Qt::NoFocus &&
            !control->widget->isHidden()) {
            control->widget->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

void X11Desktop::ShowTop(WindowRec& rec, bool activate) {
    // A window manager reads _NET_WM_STATE when a window is mapped and removes it when the window
    // is withdrawn, so the property is written again before each show.
    WriteNetWmState(rec);
    // The attribute stays on the widget, so it is set or cleared each time; otherwise one quiet
    // show would keep later ones from activating.
    rec.top->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    rec.top->show();
    if (activate) {
        rec.top->raise();
        rec.top->activateWindow();
    }
    if (presenter) {
        presenter->Changed(rec.handle);
    }
}

WindowHandle X11Desktop::CreateDialogWindow(CDialog& dialog, const DialogTemplate& tmpl,
                                            WindowHandle parent) {
    WindowRec* rec = BuildWindow(dialog, tmpl, parent);
    const WindowHandle handle = rec->handle;
    InitDialog(*rec);
    // The window may have been destroyed during OnInitDialog, hence the second lookup. Without the
    // Visible style it stays hidden until someone calls ShowWindow.
    if (WindowRec* live = FindWindow(handle); live && (tmpl.style & Style::Visible)) {
        ShowTop(*live, false);
    }
    return handle;
}

// Builds the dialog, runs its set-up and then a nested event loop until EndDialog stops it, and
// destroys the window before returning. The dialog's handle is valid only during this call.
int X11Desktop::DoModal(CDialog& dialog, const DialogTemplate& tmpl, WindowHandle owner) {
    WindowRec* rec = BuildWindow(dialog, tmpl, owner);
    const WindowHandle handle = rec->handle;
    // The first modal dialog without an owner becomes the main window, and stays so until this
    // call returns.
    const bool isMain = mainWindow == kNoWindow && owner == kNoWindow;
    if (isMain) {
        mainWindow = handle;
    }
    if (owner != kNoWindow && FindWindow(owner)) {
        rec->top->setWindowModality(Qt::WindowModal);
    }
    // Pushed before the set-up runs, so a modal dialog opened from OnInitDialog lands above this
    // one.
    modalStack.push_back(rec);
    InitDialog(*rec);
    // A request to close may have come before there was a main window to receive it. It is passed
    // on now, posted rather than delivered on the spot.
    if (isMain && closeRequested) {
        PostMessage(handle, Msg::Close, 0, 0);
    }
    QEventLoop loop;
    // EndDialog may already have been called from OnInitDialog, with no loop to stop. The result
    // is then set, and the dialog is never shown.
    if (WindowRec* live = FindWindow(handle); live && !live->endResult) {
        // A modal dialog is shown whether or not its template says so.
        ShowTop(*live, true);
        // EndDialog stops the loop through this pointer. It is cleared after exec because the loop
        // is a local of this function.
        live->loop = &loop;
        loop.exec(QEventLoop::DialogExec);
        live->loop = nullptr;
    }
    std::erase(modalStack, rec);
    if (isMain && !rec->endResult) {
        // The loop was ended from outside (the application quits at the session's end):
        // the shut-down that follows runs unseen, as after a close on request.
        closeRequested = true;
    }
    // The result is copied out before DestroyWindowRec frees the record. A dialog that ended
    // without a result counts as cancelled.
    const int result = rec->endResult.value_or(Id::Cancel);
    rec->top->hide();
    DestroyWindowRec(rec);
    if (isMain) {
        mainWindow = kNoWindow;
    }
    return result;
}

// Stores the result and stops the loop, but destroys nothing: DoModal does that after its loop has
// returned. The handler that calls this can therefore go on working with its window. Without a
// running loop only the result is kept.
void X11Desktop::EndDialog(WindowHandle dialog, int result) {
    WindowRec* rec = FindWindow(dialog);
    if (!rec) {
        return;
    }
    rec->endResult = result;
    if (rec->loop) {
        rec->loop->exit(0);
    }
}

// Takes a window down in a fixed order: owned windows, Destroy messages, timers and hot keys,
// handles, and last the widgets and the record. The messages go out while the handles can still be
// found, so handlers can reach the controls. The caller must not use rec afterwards.
void X11Desktop::DestroyWindowRec(WindowRec* rec) {
    const WindowHandle handle = rec->handle;
    // Owned windows go first, as on the other desktop.
    std::vector<WindowRec*> owned;
    // Collected before any is destroyed, because each destruction erases from windows and would
    // upset this iteration.
    for (auto& [other, otherRec] : windows) {
        if (otherRec->owner == handle) {
            owned.push_back(otherRec.get());
        }
    }
    for (WindowRec* child : owned) {
        DestroyWindowRec(child);
    }
    ++inputEpoch;
    Deliver(handle, Msg::Destroy, 0, 0);
    for (const auto& control : rec->controls) {
        // Only a control tied to a program object by SubclassDlgItem has someone to hear the
        // message.
        if (control->subclass) {
            Deliver(control->handle, Msg::Destroy, 0, 0);
        }
    }
    // A timer's key starts with the handle of a window or of a control. This must run while the
    // controls map is still filled, since FindControl tells which window a control belongs to.
    std::erase_if(timers, [&](const auto& entry) {
        const ControlRec* control = FindControl(entry.first.first);
        return entry.first.first == handle || (control && control->window == rec);
    });
    keyboard->UnregisterAll(handle);
    if (viewer == handle) {
        viewer = kNoWindow;
    }
    // The handle is cleared only if it is still this window's, so an object that has since been
    // tied to another window keeps its new one.
    if (rec->dialog && rec->dialog->m_hWnd == handle) {
        rec->dialog->m_hWnd = kNoWindow;
    }
    for (const auto& control : rec->controls) {
        if (control->subclass && control->subclass->m_hWnd == control->handle) {
            control->subclass->m_hWnd = kNoWindow;
        }
        controls.erase(control->handle);
    }
    std::erase(modalStack, rec);
    if (presenter) {
        presenter->Destroyed(handle);
    }
    TopWidget* top = rec->top;
    // Cleared before the delete, because Qt can still send events while widgets go; LayoutClient
    // returns early on these null pointers.
    rec->top = nullptr;
    rec->client = nullptr;
    top->hide();
    // The client and the control widgets are Qt children of top and go with it.
    delete top;
    windows.erase(handle);
}

// Ties a program object to an existing control: each gets to know the other. The object must live
// as long as the window or the tie, because DestroyWindowRec still reads and clears its handle.
// With no such id nothing changes.
void X11Desktop::SubclassDlgItem(CWnd& wnd, int controlId, WindowHandle dialog) {
    WindowRec* rec = FindWindow(dialog);
    if (!rec) {
        return;
    }
    for (const auto& control : rec->controls) {
        if (control->id == controlId) {
            control->subclass = &wnd;
            wnd.m_hWnd = control->handle;
            if (control->kind == ControlKind::Edit) {
                // Its right button belongs to the program, not to the edit's own menu.
                control->widget->setContextMenuPolicy(Qt::PreventContextMenu);
            }
            return;
        }
    }
}

// If several controls share an id, the first one created is found. An unknown dialog and an
// unknown id both give kNoWindow.
WindowHandle X11Desktop::GetDlgItem(WindowHandle dialog, int controlId) {
    if (WindowRec* rec = FindWindow(dialog)) {
        for (const auto& control : rec->controls) {
            if (control->id == controlId) {
                return control->handle;
            }
        }
    }
    return kNoWindow;
}

// ---- Geometry and looks ----------------------------------------------------------------------

void X11Desktop::LayoutClient(WindowRec& rec, bool notify) {
    if (!rec.top || !rec.client) {
        return;
    }
    const QSize outer = rec.top->size();
    // Clamped at zero for windows smaller than their borders: an outer width of 4 with a border of
    // 3 would give -2.
    const QSize inner(std::max(0, outer.width() - 2 * rec.border),
                      std::max(0, outer.height() - 2 * rec.border));
    rec.client->setGeometry(rec.border, rec.border, inner.width(), inner.height());
    // One size is announced once: after SetWindowRect has sent the message, a later call for the
    // same size sends nothing.
    if (notify && inner != rec.lastClientSize) {
        // Stored before the message goes out, so a handler that causes another layout at the same
        // size does not start a second message.
        rec.lastClientSize = inner;
        const uint32_t type = rec.top->isMinimized() ? 1 : 0;  // SIZE_MINIMIZED, SIZE_RESTORED
        // Width in the low word, height in the high one: 300 by 200 travels as 0x00C8012C.
        Deliver(rec.handle, Msg::Size, type,
                static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(inner.width()),
                                               static_cast<uint32_t>(inner.height()))));
    }
}

void X11Desktop::SetWindowRect(WindowRec& rec, const QRect& rect) {
    // X has no empty windows: a size of zero or less becomes one pixel.
    const QRect wanted(rect.topLeft(),
                       QSize(std::max(1, rect.width()), std::max(1, rect.height())));
    const bool framed = (rec.tmpl->style & Style::Caption) == Style::Caption;
    if (!framed) {
        rec.top->setGeometry(wanted);
    } else {
        // The wanted rectangle includes the window manager's frame, while resize() sets the
        // inside. With a frame that adds 8 by 30, a wanted 400 by 300 becomes resize(392, 270).
        // move() needs no such correction, as it places the corner of the frame.
        const QRect frame = rec.top->frameGeometry();
        const QRect inside = rec.top->geometry();
        const QSize extra = frame.size() - inside.size();
        rec.top->move(wanted.topLeft());
        rec.top->resize(std::max(1, wanted.width() - extra.width()),
                        std::max(1, wanted.height() - extra.height()));
    }
    // The size message comes at once, as on the other desktop, not when the window
    // manager confirms the change.
    LayoutClient(rec, true);
    if (presenter) {
        presenter->Placed(rec.handle, wanted);
    }
}

WindowPlacement X11Desktop::GetWindowPlacement(WindowHandle window) {
    WindowPlacement placement;
    WindowRec* rec = FindWindow(window);
    if (!rec) {
        return placement;
    }
    const bool framed = (rec->tmpl->style & Style::Caption) == Style::Caption;
    // A rectangle kept by the presenter goes before the widget's own. Otherwise captioned windows
    // report their frame, the same measure that SetWindowRect takes, so a placement that was read
    // can be set again.
    const std::optional<QRect> kept = presenter ? presenter->KeptRect(window) : std::nullopt;
    const QRect r = kept ? *kept : framed ? rec->top->frameGeometry() : rec->top->geometry();
    placement.showCmd = rec->top->isMinimized() ? Sw::ShowMinimized : Sw::ShowNormal;
    // Right and bottom lie one past the last pixel. They are computed because QRect::right() is x
    // + width - 1: x 10 and width 100 must give 110, not 109.
    placement.normalPosition = {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    return placement;
}

bool X11Desktop::SetWindowPlacement(WindowHandle window, const WindowPlacement& placement) {
    WindowRec* rec = FindWindow(window);
    if (!rec) {
        return false;
    }
    const Rect& r = placement.normalPosition;
    SetWindowRect(*rec, QRect(r.left, r.top, r.Width(), r.Height()));
    // Any other command only brings a minimised window back; one that is not minimised is left as
    // it is.
    if (placement.showCmd == Sw::ShowMinimized) {
        rec->top->showMinimized();
    } else if (rec->top->isMinimized()) {
        rec->top->showNormal();
    }
    return true;
}

bool X11Desktop::MoveWindow(WindowHandle window, int x0, int y0, int width, int height,
                            bool repaint) {
    if (WindowRec* rec = FindWindow(window)) {
        SetWindowRect(*rec, QRect(x0, y0, width, height));
        return true;
    }
    if (ControlRec* control = FindControl(window)) {
        // A control is placed relative to the client widget and may shrink to nothing, while a
        // window keeps at least one pixel.
        control->widget->setGeometry(x0, y0, std::max(0, width), std::max(0, height));
        if (repaint) {
            control->widget->update();
        }
        return true;
    }
    return false;
}

bool X11Desktop::SetWindowPosTopmost(WindowHandle window, int x0, int y0, int cx, int cy,
                                     uint32_t flags) {
    WindowRec* rec = FindWindow(window);
    if (!rec) {
        return false;
    }
    // With both flags set there is nothing to place, and SetWindowRect with its message to the
    // presenter is left out.
    if ((flags & (Swp::NoMove | Swp::NoSize)) != (Swp::NoMove | Swp::NoSize)) {
        const QRect now = rec->top->geometry();
        const QPoint at = (flags & Swp::NoMove) ? now.topLeft() : QPoint(x0, y0);
        const QSize size = (flags & Swp::NoSize) ? now.size() : QSize(cx, cy);
        SetWindowRect(*rec, QRect(at, size));
    }
    // Skipped when the state is already on record, for example from a template with the Topmost
    // style.
    if (!rec->netStates.contains(x->atoms.netWmStateAbove)) {
        SetNetWmState(*rec, x->atoms.netWmStateAbove, true);
    }
    rec->top->raise();
    if (!(flags & Swp::NoActivate)) {
        SetForegroundWindow(window);
    }
    return true;
}

// Returns whether the window was visible before, not whether the call worked; an unknown handle
// gives false as well.
bool X11Desktop::ShowWindow(WindowHandle window, int command) {
    if (ControlRec* control = FindControl(window)) {
        const bool was = control->widget->isVisible();
        control->widget->setVisible(command != Sw::Hide);
        return was;
    }
    WindowRec* rec = FindWindow(window);
    if (!rec) {
        return false;
    }
    const bool was = rec->top->isVisible();
    switch (command) {
        case Sw::Hide:
            rec->top->hide();
            // ShowTop tells the presenter by itself, so only hiding has to do it here.
            if (presenter) {
                presenter->Changed(window);
            }
            break;
        case Sw::ShowMinimized:
            rec->top->showMinimized();
            break;
        case Sw::ShowNoActivate:
            ShowTop(*rec, false);
            break;
        default:
            ShowTop(*rec, true);
            break;
    }
    return was;
}

// The control colours are worked out again before the repaint, so invalidating is also how a
// change of colours reaches the screen. A control's handle refreshes the colours of its whole
// window but repaints only that control. The unnamed flag has no effect.
bool X11Desktop::InvalidateRect(WindowHandle window, bool) {
    if (WindowRec* rec = FindWindow(window)) {
        RefreshControlColors(*rec);
        rec->top->update();
        rec->client->update();
        return true;
    }
    if (ControlRec* control = FindControl(window)) {
        RefreshControlColors(*control->window);
        control->widget->update();
        return true;
    }
    return false;
}

Rect X11Desktop::GetClientRect(WindowHandle window) {
    if (QWidget* widget = WidgetOf(window)) {
        return {0, 0, widget->width(), widget->height()};
    }
    return {};
}

bool X11Desktop::IsIconic(WindowHandle window) {
    WindowRec* rec = FindWindow(window);
    return rec && rec->top->isMinimized();
}

void X11Desktop::DrawIcon(WindowHandle, int, int, int) {
    // A minimised window is not drawn on this desktop: its icon is the window manager's.
}

// The icon number and the flag are ignored: the window gets ProgramIcon() whatever is passed.
void X11Desktop::SetIcon(WindowHandle window, int, bool) {
    if (WindowRec* rec = FindWindow(window)) {
        rec->top->setWindowIcon(ProgramIcon());
    }
}

void X11Desktop::SetWindowText(WindowHandle window, const SharedText& shared) {
    if (WindowRec* rec = FindWindow(window)) {
        rec->top->setWindowTitle(ToQString(shared.ToU16()));
        return;
    }
    ControlRec* control = FindControl(window);
    if (!control) {
        return;
    }
    if (auto* edit = dynamic_cast<EditControl*>(control->widget)) {
        // The main window's text: the control keeps the buffer itself.
        edit->SetText(shared);
        return;
    }
    // The dialogs' short texts.
    const std::u16string text = shared.ToU16();
    // The kind is tested too, so that a line edit serving another kind of control is not filled
    // with plain text.
    if (auto* line = qobject_cast<QLineEdit*>(control->widget);
        line && control->kind == ControlKind::Edit) {
        line->setText(ToQString(text));
    } else if (auto* label = qobject_cast<QLabel*>(control->widget)) {
        label->setText(ToQString(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(control->widget)) {
        button->setText(ToQString(text));
    } else if (auto* group = qobject_cast<QGroupBox*>(control->widget)) {
        group->setTitle(ToQString(text));
    }
}

// Works on edits with several lines only; for other controls or an unknown handle the rule is
// dropped without notice.
void X11Desktop::SetEditTextRule(WindowHandle window, EditTextRule rule) {
    if (ControlRec* control = FindControl(window)) {
        if (auto* edit = dynamic_cast<EditControl*>(control->widget)) {
            edit->SetRule(std::move(rule));
        }
    }
}

// Goes through the same casts in the same order as SetWindowText, so a new kind of widget has to
// be added to both. An unknown handle, or a control without text, gives an empty result.
SharedText X11Desktop::GetWindowText(WindowHandle window) {
    if (WindowRec* rec = FindWindow(window)) {
        return FromQString(rec->top->windowTitle());
    }
    ControlRec* control = FindControl(window);
    if (!control) {
        return {};
    }
    if (auto* edit = dynamic_cast<EditControl*>(control->widget)) {
        return edit->Text();
    }
    if (auto* line = qobject_cast<QLineEdit*>(control->widget);
        line && control->kind == ControlKind::Edit) {
        return FromQString(line->text());
    }
    if (auto* label = qobject_cast<QLabel*>(control->widget)) {
        return FromQString(label->text());
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control->widget)) {
        return FromQString(button->text());
    }
    if (auto* group = qobject_cast<QGroupBox*>(control->widget)) {
        return FromQString(group->title());
    }
    return {};
}

}  // namespace kestrio::x11
