// The dialogs' keys and controls: Escape and Enter, trackbars, check boxes, hot-key fields
// and list boxes.
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QListWidget>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>

#include "Widgets.h"
#include "X11Desktop.h"
#include "imitation/DialogKeys.h"

namespace kestrio::x11 {

namespace {

// Turns Escape and Enter into dialog button commands, and carries the core's trackbar, check box,
// hot-key and list calls over to Qt widgets. Each control call looks its handle up with
// FindControl and checks the kind of control before touching the widget. A handle that is unknown
// or of another kind changes nothing: setters return silently, and getters give a neutral value.
// The values themselves live in the widgets, so no copy has to be kept in step here.
constexpr uint32_t kVkReturn = 0x0D;

}  // namespace

void X11Desktop::DialogKey(WindowRec& rec, int key) {
    // Makes the cached key and pointer state stale, so a handler that asks for it during this
    // command gets a fresh answer from the server.
    ++inputEpoch;
    std::vector<imitation::DialogControlInfo> controls;
    for (const auto& control : rec.controls) {
        controls.push_back({control->id, control->kind, control->style});
    }
    const ControlRec* focused = ControlOfWidget(QApplication::focusWidget());
    // Any key other than Escape counts as Enter, so callers must pass only those two. An id of -1
    // stands for no focused control.
    const int button = imitation::DialogKeyButton(key == Qt::Key_Escape ? Vk::Escape : kVkReturn,
                                                  controls, focused ? focused->id : -1);
    if (button != 0) {
        Deliver(rec.handle, Msg::Command,
                MakeLong(static_cast<uint32_t>(button), Notify::ButtonClicked),
                static_cast<intptr_t>(GetDlgItem(rec.handle, button)));
    }
}

// ---- Dialog controls --------------------------------------------------------------------------

void X11Desktop::SetTrackbarRange(WindowHandle control, int minimum, int maximum, bool) {
    if (ControlRec* c = FindControl(control)) {
        if (auto* slider = qobject_cast<QSlider*>(c->widget)) {
            // QSlider pulls its current value into the new range, so set the range before the
            // position: with 0 to 10, a position of 15 ends up as 10.
            slider->setRange(minimum, maximum);
        }
    }
}

void X11Desktop::SetTrackbarPos(WindowHandle control, int position) {
    if (ControlRec* c = FindControl(control)) {
        if (auto* slider = qobject_cast<QSlider*>(c->widget)) {
            slider->setValue(position);
        }
    }
}

int X11Desktop::GetTrackbarPos(WindowHandle control) {
    if (ControlRec* c = FindControl(control)) {
        if (auto* slider = qobject_cast<QSlider*>(c->widget)) {
            return slider->value();
        }
    }
    return 0;
}

void X11Desktop::SetCheck(WindowHandle control, int state) {
    if (ControlRec* c = FindControl(control)) {
        if (auto* box = qobject_cast<QCheckBox*>(c->widget)) {
            // Any state other than Checked clears the box.
            box->setChecked(state == Bst::Checked);
        }
    }
}

int X11Desktop::GetCheck(WindowHandle control) {
    if (ControlRec* c = FindControl(control)) {
        if (auto* box = qobject_cast<QCheckBox*>(c->widget)) {
            return box->isChecked() ? Bst::Checked : Bst::Unchecked;
        }
    }
    return Bst::Unchecked;
}

void X11Desktop::SetHotKey(WindowHandle control, uint32_t word) {
    if (ControlRec* c = FindControl(control); c && c->kind == ControlKind::HotKey) {
        // The cast is unchecked and rests on the kind alone, so every control of kind HotKey must
        // be built as a HotKeyEdit.
        static_cast<HotKeyEdit*>(c->widget)->SetWord(word);
    }
}

uint32_t X11Desktop::GetHotKey(WindowHandle control) {
    if (ControlRec* c = FindControl(control); c && c->kind == ControlKind::HotKey) {
        return static_cast<HotKeyEdit*>(c->widget)->Word();
    }
    return 0;
}

namespace {

QListWidget* ListOf(ControlRec* c) {
    return c ? qobject_cast<QListWidget*>(c->widget) : nullptr;
}

}  // namespace

void X11Desktop::ListResetContent(WindowHandle list) {
    if (QListWidget* widget = ListOf(FindControl(list))) {
        widget->clear();
    }
}

int X11Desktop::ListAddString(WindowHandle list, const std::u16string& row) {
    QListWidget* widget = ListOf(FindControl(list));
    if (!widget) {
        return -1;
    }
    widget->addItem(ToQString(row));
    return widget->count() - 1;
}

int X11Desktop::ListSetCurSel(WindowHandle list, int index) {
    QListWidget* widget = ListOf(FindControl(list));
    if (!widget) {
        return -1;
    }
    if (index < 0 || index >= widget->count()) {
        widget->clearSelection();
        // Clearing the selection leaves Qt's current row in place, so that is reset separately.
        widget->setCurrentRow(-1);
        return -1;
    }
    widget->setCurrentRow(index);
    widget->scrollToItem(widget->item(index));
    return index;
}

int X11Desktop::ListSetTopIndex(WindowHandle list, int index) {
    QListWidget* widget = ListOf(FindControl(list));
    // An empty list accepts any index from 0 up; with three rows, index 3 is refused.
    if (!widget || index < 0 || (index >= widget->count() && widget->count() > 0)) {
        return -1;
    }
    widget->verticalScrollBar()->setValue(index);
    return 0;
}

int X11Desktop::ListGetItemHeight(WindowHandle list) {
    QListWidget* widget = ListOf(FindControl(list));
    if (!widget) {
        return -1;
    }
    if (widget->count() > 0) {
        // Keeps the height positive even when Qt has no size hint for the row.
        return std::max(1, widget->sizeHintForRow(0));
    }
    // With no row to measure, the font's line height stands in.
    return QFontMetrics(widget->font()).height();
}

}  // namespace kestrio::x11
