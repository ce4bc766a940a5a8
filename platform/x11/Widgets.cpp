/*
 * Turns Qt events into the Win32-style messages the program's windows expect, and shows the
 * program's state through Qt widgets. TopWidget and ClientWidget keep references to the desktop
 * and their window record, so both must outlive them; they pass activation, close and mouse input
 * on through X11Desktop::DeliverNative. HotKeyEdit works without the desktop: it turns key presses
 * into one 16-bit word by way of KeyTable and shows that word as text. TrayIcon applies an
 * operation to its shell record first, then brings the Qt icon and the Balloon into line, and
 * sends clicks to the window named in the record.
 */
#include "Widgets.h"

#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWindow>

#include "IconData.h"
#include "X11Desktop.h"
#include "imitation/TrayRecord.h"
#include "shell/Text.h"
#include "shell/WinConst.h"

namespace kestrio::x11 {

namespace {

constexpr uint32_t kMButtonDown = 0x0207;
constexpr uint32_t kMButtonUp = 0x0208;

// The hot-key flags (HOTKEYF_*) of the modifiers a hot-key control shows and records.
uint32_t HotKeyFlagsOf(Qt::KeyboardModifiers modifiers) {
    // The Super key has no flag here, so a combination held with it loses it. Callers shift the
    // result left by 8 to place it above the virtual key.
    uint32_t flags = 0;
    if (modifiers & Qt::ShiftModifier) {
        flags |= HotKeyF::Shift;
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= HotKeyF::Control;
    }
    if (modifiers & Qt::AltModifier) {
        flags |= HotKeyF::Alt;
    }
    return flags;
}

}  // namespace

QString ToQString(std::u16string_view text) {
    // The length is passed because a string view need not end in a null character.
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QIcon ProgramIcon() {
    // Built on the first call and shared afterwards. QPixmap needs a running QGuiApplication, so
    // that first call must come after the application object exists.
    static const QIcon icon = [] {
        QIcon made;
        QPixmap small;
        small.loadFromData(kIcon16Png, static_cast<uint>(kIcon16PngSize), "PNG");
        QPixmap large;
        large.loadFromData(kIcon32Png, static_cast<uint>(kIcon32PngSize), "PNG");
        made.addPixmap(small);
        made.addPixmap(large);
        return made;
    }();
    return icon;
}

uint32_t MouseButtonMessage(Qt::MouseButton button, bool press) {
    switch (button) {
        case Qt::LeftButton:
            return press ? Msg::LButtonDown : Msg::LButtonUp;
        case Qt::RightButton:
            return press ? Msg::RButtonDown : Msg::RButtonUp;
        case Qt::MiddleButton:
            return press ? kMButtonDown : kMButtonUp;
        default:
            // 0 means that the button has no message; ClientWidget::Mouse drops it.
            return 0;
    }
}

uintptr_t MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    // On a release Qt has already taken the released button out of `buttons`, so its flag is
    // missing from the button-up message, as in Win32.
    uintptr_t flags = 0;
    if (buttons & Qt::LeftButton) {
        flags |= 0x0001;  // MK_LBUTTON
    }
    if (buttons & Qt::RightButton) {
        flags |= 0x0002;  // MK_RBUTTON
    }
    if (modifiers & Qt::ShiftModifier) {
        flags |= 0x0004;  // MK_SHIFT
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= 0x0008;  // MK_CONTROL
    }
    if (buttons & Qt::MiddleButton) {
        flags |= 0x0010;  // MK_MBUTTON
    }
    return flags;
}

intptr_t MousePosition(QPoint point) {
    // Each coordinate is cut to 16 bits, which keeps a negative one in two's complement: a drag to
    // (-5, 10) gives the words 0xFFFB and 0x000A.
    return static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(point.x()) & 0xFFFF,
                                          static_cast<uint32_t>(point.y()) & 0xFFFF));
}

// ---- TopWidget -----------------------------------------------------------------------------

TopWidget::TopWidget(X11Desktop& desktop, WindowRec& rec, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), desktop(desktop), rec(rec) {
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over the sizing border.
    setMouseTracking(true);
}

bool TopWidget::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        const uint32_t state = event->type() == QEvent::WindowActivate ? Wa::Active : Wa::Inactive;
        // As in WM_ACTIVATE, the low word says whether the window became active and the high word
        // whether it is minimized.
        desktop.DeliverNative(rec.handle, Msg::Activate, MakeLong(state, isMinimized() ? 1 : 0), 0);
    }
    return QWidget::event(event);
}

void TopWidget::closeEvent(QCloseEvent* event) {
    // The close box and the window manager's close ask; the program decides.
    event->ignore();
    desktop.DeliverNative(rec.handle, Msg::Close, 0, 0);
}

void TopWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    desktop.LayoutClient(rec, true);
}

void TopWidget::paintEvent(QPaintEvent*) {
    if (rec.border <= 0) {
        return;
    }
    QPainter painter(this);
    // The dialog is asked for its background colour as a control would be; the palette's window
    // colour stands in when it gives none.
    const std::optional<QColor> color = desktop.CtlColor(rec, rec.handle, CtlColor::Dlg);
    const QColor fill = color.value_or(palette().color(QPalette::Window));
    painter.fillRect(rect(), fill);
    painter.setPen(fill.darker(160));
    // A one-pixel outline covers one pixel more than the rectangle's size, so without the
    // adjustment its right and bottom lines would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TopWidget::keyPressEvent(QKeyEvent* event) {
    // Keys the focused control did not take: the dialog's own keys.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        // The keypad's Enter carries KeypadModifier and counts as plain; with Ctrl, Shift or Alt
        // held the key goes to the base class instead.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            desktop.DialogKey(rec, event->key());
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// Gives the border edges under a point, two of them near a corner and none inside or without a
// border. With a border of 4 the corners reach 16 pixels: in a 200 by 100 window (10, 2) gives top
// and left, (50, 2) only top, and (10, 10) nothing.
Qt::Edges TopWidget::EdgesAt(QPoint point) const {
    Qt::Edges edges;
    if (rec.border <= 0) {
        return edges;
    }
    // The corners reach a little further along the sides, as on the other desktop.
    const int corner = rec.border * 4;
    const bool left = point.x() < rec.border;
    const bool right = point.x() >= width() - rec.border;
    const bool top = point.y() < rec.border;
    const bool bottom = point.y() >= height() - rec.border;
    if (left || ((top || bottom) && point.x() < corner)) {
        edges |= Qt::LeftEdge;
    }
    if (right || ((top || bottom) && point.x() >= width() - corner)) {
        edges |= Qt::RightEdge;
    }
    if (top || ((left || right) && point.y() < corner)) {
        edges |= Qt::TopEdge;
    }
    if (bottom || ((left || right) && point.y() >= height() - corner)) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

void TopWidget::mousePressEvent(QMouseEvent* event) {
    const Qt::Edges edges = EdgesAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && edges && windowHandle()) {
        // The window manager runs the resize from here on; the new sizes come back through
        // resizeEvent.
        windowHandle()->startSystemResize(edges);
        return;
    }
    QWidget::mousePressEvent(event);
}

void TopWidget::mouseMoveEvent(QMouseEvent* event) {
    const Qt::Edges edges = EdgesAt(event->position().toPoint());
    // The corners are compared as whole sets and must come first: the side tests below ask for a
    // single flag, so a corner would pass them too and get the horizontal arrow.
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
        setCursor(Qt::SizeFDiagCursor);
    } else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge)) {
        setCursor(Qt::SizeBDiagCursor);
    } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
        setCursor(Qt::SizeHorCursor);
    } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
        setCursor(Qt::SizeVerCursor);
    } else {
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

// ---- ClientWidget --------------------------------------------------------------------------

ClientWidget::ClientWidget(X11Desktop& desktop, WindowRec& rec, QWidget* parent)
    : QWidget(parent), desktop(desktop), rec(rec) {
    setMouseTracking(true);
}

void ClientWidget::paintEvent(QPaintEvent*) {
    desktop.PaintBackground(rec, this);
}

// The event's position is relative to this widget, so the message carries client coordinates.
void ClientWidget::Mouse(QMouseEvent* event, uint32_t message) {
    if (message == 0) {
        return;
    }
    desktop.DeliverNative(rec.handle, message, MouseKeyFlags(event->buttons(), event->modifiers()),
                          MousePosition(event->position().toPoint()));
}

void ClientWidget::mousePressEvent(QMouseEvent* event) {
    Mouse(event, MouseButtonMessage(event->button(), true));
}

void ClientWidget::mouseReleaseEvent(QMouseEvent* event) {
    Mouse(event, MouseButtonMessage(event->button(), false));
}

void ClientWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // Dialog windows take no double clicks: the second press is another press.
    Mouse(event, MouseButtonMessage(event->button(), true));
}

void ClientWidget::mouseMoveEvent(QMouseEvent* event) {
    Mouse(event, Msg::MouseMove);
}

// ---- HotKeyEdit ----------------------------------------------------------------------------

HotKeyEdit::HotKeyEdit(std::function<KeySym(uint32_t)> unshifted, QWidget* parent)
    : QLineEdit(parent), unshifted(std::move(unshifted)) {
    setReadOnly(true);
    // The read-only line edit would hide its cursor; the control is still for typing.
    setFocusPolicy(Qt::StrongFocus);
    SetWord(0);
}

void HotKeyEdit::SetWord(uint32_t newWord) {
    // Only the virtual key's byte and the flags' byte are kept.
    word = newWord & 0xFFFF;
    setText(QString::fromStdString(HotKeyWordText(word)));
}

// Previews the held modifiers, such as "Ctrl + ", without touching `word`. With none that has a
// flag, the recorded word is shown again.
void HotKeyEdit::ShowModifiers(Qt::KeyboardModifiers modifiers) {
    const uint32_t flags = HotKeyFlagsOf(modifiers);
    setText(QString::fromStdString(flags ? HotKeyWordText(flags << 8) : HotKeyWordText(word)));
}

void HotKeyEdit::keyPressEvent(QKeyEvent* event) {
    // Dropping the other modifiers, the keypad's among them, lets the keypad's Enter count as a
    // key pressed alone below.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    KeySym keysym = unshifted ? unshifted(event->nativeScanCode()) : 0;
    if (keysym == 0) {
        // The event's own keysym may be the shifted one. Letters still map, since VkOfKeySym takes
        // both cases, but a symbol such as "!" finds no key.
        keysym = event->nativeVirtualKey();
    }
    if (IsModifierKeySym(keysym) || event->key() == Qt::Key_Shift ||
        event->key() == Qt::Key_Control || event->key() == Qt::Key_Alt ||
        event->key() == Qt::Key_Meta) {
        ShowModifiers(event->modifiers());
        return;
    }
    // These meanings hold only for a key without modifiers: Ctrl+Delete skips the switch and is
    // recorded.
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
            case Qt::Key_Escape:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                // An ignored key event goes on to the parent widget, which is how Escape and Enter
                // can reach TopWidget::keyPressEvent.
                event->ignore();
                return;
            case Qt::Key_Backspace:
            case Qt::Key_Delete:
                SetWord(0);
                return;
            default:
                break;
        }
    }
    const std::optional<VkFromKeySym> key = VkOfKeySym(keysym);
    // A key without a virtual key leaves the recorded word alone.
    if (!key) {
        return;
    }
    uint32_t flags = HotKeyFlagsOf(modifiers);
    if (key->extended) {
        flags |= HotKeyF::Ext;
    }
    // Ctrl+Up, for example, arrives as keysym 0xff52, which gives the virtual key 0x26 and the
    // extended mark: 0x26 goes into the low byte, Control and Ext above it, and the text reads
    // "Ctrl + Up".
    SetWord(key->vk | (flags << 8));
}

void HotKeyEdit::keyReleaseEvent(QKeyEvent* event) {
    // Letting go of the modifiers without a key leaves the word as it was.
    switch (event->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
            // Sets the same word again just to replace the modifier preview by its text.
            SetWord(word);
            break;
        default:
            break;
    }
}

void HotKeyEdit::contextMenuEvent(QContextMenuEvent* event) {
    // Taking the event keeps the line edit's own menu from opening.
    event->accept();
}

// ---- Balloon -------------------------------------------------------------------------------

Balloon::Balloon()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      label(new QLabel(this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(label);
    // Otherwise the label would guess the format, and a text that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setMaximumWidth(420);
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, this, [this] { hide(); });
}

void Balloon::Show(const QString& text, QRect anchor, int timeoutMs) {
    QString shown = text;
    // Trailing line breaks would add empty lines to the balloon: "Done\r\n" is shown as "Done".
    while (shown.endsWith(u'\n') || shown.endsWith(u'\r')) {
        shown.chop(1);
    }
    label->setText(shown);
    // The title is not visible on a frameless window; it keeps the text for TrayIcon::BalloonText.
    setWindowTitle(shown);
    // Must come before the placing below, which uses the new width and height.
    adjustSize();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // Without a usable icon position the balloon goes to the screen's bottom right corner.
    if (!anchor.isValid()) {
        anchor = QRect(area.right() - 1, area.bottom() - 1, 1, 1);
    }
    // The balloon ends about 16 pixels right of the icon's centre, above an icon in the lower half
    // of the screen and below one in the upper. On a 1920 by 1080 screen, a 200 by 60 balloon for
    // a 24-pixel icon at (1800, 1050) goes to x = 1811 - 200 + 16 = 1627 and y = 1050 - 60 - 4 =
    // 986.
    int x = anchor.center().x() - width() + 16;
    int y =
        anchor.center().y() > area.center().y() ? anchor.top() - height() - 4 : anchor.bottom() + 4;
    // QRect::right() is the last pixel inside, hence the + 1. The inner max keeps the upper bound
    // from falling below the lower, which std::clamp does not allow; a balloon wider than the
    // screen starts at its left edge.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - width() + 1));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - height() + 1));
    move(x, y);
    show();
    raise();
    // Starting a running timer restarts it, so a new text gets its full time.
    timeout.start(timeoutMs);
}

void Balloon::mousePressEvent(QMouseEvent*) {
    hide();
}

void Balloon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 6, 6);
}

// ---- TrayIcon ------------------------------------------------------------------------------

TrayIcon::TrayIcon(X11Desktop& desktop) : desktop(desktop) {
    // Asking for the id creates the native window, so it exists before its class is set and before
    // the first show.
    balloon.winId();
    desktop.SetWindowClass(&balloon, "balloon");
}

TrayIcon::~TrayIcon() {
    // The click handler captures `this`; deleting the icon also ends that connection.
    delete icon;
}

bool TrayIcon::Shown() const {
    return record && icon && icon->isVisible();
}

QString TrayIcon::BalloonText() const {
    return balloon.isVisible() ? balloon.windowTitle() : QString();
}

bool TrayIcon::Apply(uint32_t operation, const NotifyIconData& data) {
    // The record decides whether the operation is valid. The code below relies on that: a second
    // Add would overwrite the icon pointer, and Modify or Delete without an icon would use a null
    // one.
    if (!imitation::ApplyTrayOperation(record, operation, data)) {
        return false;
    }
    switch (operation) {
        case Nim::Add:
            icon = new QSystemTrayIcon(ProgramIcon());
            icon->setToolTip(ToQString(record->szTip));
            QObject::connect(icon, &QSystemTrayIcon::activated,
                             [this](QSystemTrayIcon::ActivationReason reason) {
                                 // Qt reports one activation per click rather than a press and a
                                 // release, so the owner gets a single message for it, in lParam,
                                 // with the icon's id in wParam.
                                 uint32_t message = 0;
                                 switch (reason) {
                                     case QSystemTrayIcon::Trigger:
                                         message = Msg::LButtonDown;
                                         break;
                                     case QSystemTrayIcon::Context:
                                         message = Msg::RButtonDown;
                                         break;
                                     case QSystemTrayIcon::DoubleClick:
                                         message = Msg::LButtonDblClk;
                                         break;
                                     case QSystemTrayIcon::MiddleClick:
                                         message = 0x0207;
                                         break;
                                     default:
                                         return;
                                 }
                                 if (record && (record->uFlags & Nif::Message ||
                                                record->uCallbackMessage != 0)) {
                                     desktop.DeliverNative(record->hWnd, record->uCallbackMessage,
                                                           record->uID, message);
                                 }
                             });
            icon->show();
            break;
        case Nim::Modify:
            // The request's flags tell what changed, while the text comes from the record that was
            // just updated.
            if (data.uFlags & Nif::Tip) {
                icon->setToolTip(ToQString(record->szTip));
            }
            break;
        case Nim::Delete:
            balloon.hide();
            icon->hide();
            delete icon;
            icon = nullptr;
            // Returns here because the balloon code below needs an icon, which is now gone.
            return true;
    }
    if (data.uFlags & Nif::Info) {
        // An empty text takes down a balloon that is still showing.
        if (record->szInfo.empty()) {
            balloon.hide();
        } else {
            const auto shownMs = static_cast<int>(imitation::BalloonShownMs(record->uTimeout));
            balloon.Show(ToQString(record->szInfo), icon->geometry(), shownMs);
        }
    }
    return true;
}

}  // namespace kestrio::x11
