/*
 * Packs a dialog description into the binary template that the Windows dialog manager reads, and
 * later fits the label texts of the finished dialog into their room. BuildDialogTemplate comes
 * first and needs no window. LabelSpans and FitLabels work on the live dialog and pair its child
 * windows with the template's controls by position, so they need the same template the dialog was
 * made from. The fonts FitLabels returns belong to the caller and must outlive their use by the
 * controls.
 */
#include "DialogTemplateBuilder.h"

#include <algorithm>
#include <cstring>

#include "WinApi.h"
#include "imitation/LabelRoom.h"

namespace kestrio::win32 {

namespace {

// Appends the template's 16-bit words; the result is handed over as DWORDs, so that the
// block starts DWORD-aligned as the dialog manager requires.
class Writer {
public:
    void Word(uint32_t value) { words.push_back(static_cast<uint16_t>(value & 0xFFFF)); }
    // Low word first, as a DWORD lies in memory on Windows: 0x00010002 is written as 0x0002,
    // 0x0001.
    void Dword(uint32_t value) {
        Word(value & 0xFFFF);
        Word(value >> 16);
    }
    // Negative values keep their 16-bit two's complement form: -1 becomes 0xFFFF.
    void Coordinate(int value) { Word(static_cast<uint16_t>(static_cast<int16_t>(value))); }
    // The closing zero is written for an empty text too, and there it is the whole field.
    void String(std::u16string_view text) {
        for (const char16_t c : text) {
            Word(c);
        }
        Word(0);
    }
    void String(const wchar_t* text) {
        for (; *text != 0; ++text) {
            Word(static_cast<uint16_t>(*text));
        }
        Word(0);
    }
    // Counted from the start of the block, which is itself aligned, so an even number of words is
    // a DWORD boundary.
    void AlignDword() {
        if (words.size() % 2 != 0) {
            Word(0);
        }
    }
    std::vector<uint32_t> Take() {
        // Without the padding, halving an odd count would drop the last word: 7 words become 8 and
        // give 4 DWORDs.
        AlignDword();
        std::vector<uint32_t> block(words.size() / 2);
        std::memcpy(block.data(), words.data(), block.size() * sizeof(uint32_t));
        return block;
    }

private:
    std::vector<uint16_t> words;
};

// The dialog font at the largest of its smaller sizes, down to four fifths, in which the
// text fits `room`; null when none does. Smaller, not narrower: GDI narrows a font (lfWidth)
// in steps of a sixth at dialog sizes, and Wine draws a narrowed font wider than it
// measures it. `dc` has `font` selected.
HFONT FittingFont(HDC dc, HFONT font, const wchar_t* text, int length, LONG room) {
    LOGFONTW smaller{};
    ::GetObjectW(font, sizeof smaller, &smaller);
    // A negative lfHeight is a character height, a positive one a cell height. The loop counts on
    // the magnitude and puts the sign back, so that the meaning stays the same.
    const LONG height = smaller.lfHeight < 0 ? -smaller.lfHeight : smaller.lfHeight;
    // For a height of 11 the floor is 11 * 4 / 5 = 8, so 10, 9 and 8 are tried, and the first that
    // fits is the largest. A height of 1 leaves nothing to try.
    for (LONG h = height - 1; h >= std::max<LONG>(1, height * 4 / 5); --h) {
        smaller.lfHeight = smaller.lfHeight < 0 ? -h : h;
        HFONT candidate = ::CreateFontIndirectW(&smaller);
        ::SelectObject(dc, candidate);
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, text, length, &extent);
        ::SelectObject(dc, font);
        // `dc` has its old font back by now, so the candidate can be handed to the caller or
        // deleted; a font must not be deleted while it is selected.
        if (extent.cx <= room) {
            return candidate;
        }
        ::DeleteObject(candidate);
    }
    return nullptr;
}

}  // namespace

// The predefined atoms of the system's window classes in a dialog template. Check boxes and group
// boxes are buttons told apart by their style, hence one atom for three kinds.
uint16_t ControlClassAtom(ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
        case ControlKind::CheckBox:
        case ControlKind::GroupBox:
            return 0x0080;
        case ControlKind::Edit:
            return 0x0081;
        case ControlKind::Static:
            return 0x0082;
        case ControlKind::ListBox:
            return 0x0083;
        case ControlKind::Trackbar:
        case ControlKind::HotKey:
            // The common controls have no such atom; 0 makes BuildDialogTemplate write the class
            // name instead.
            return 0;
    }
    return 0;
}

const wchar_t* ControlClassName(ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
        case ControlKind::CheckBox:
        case ControlKind::GroupBox:
            return WC_BUTTONW;
        case ControlKind::Edit:
            return WC_EDITW;
        case ControlKind::Static:
            return WC_STATICW;
        case ControlKind::ListBox:
            return WC_LISTBOXW;
        case ControlKind::Trackbar:
            return TRACKBAR_CLASSW;
        case ControlKind::HotKey:
            return HOTKEY_CLASSW;
    }
    return WC_STATICW;
}

std::vector<uint32_t> BuildDialogTemplate(const DialogTemplate& tmpl) {
    Writer w;
    uint32_t style = tmpl.style;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both are compared: a dialog with only
    // a border is not centred.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        style |= DS_CENTER;
    }
    // DLGTEMPLATEEX: the extended form carries the font's weight, italic and character set,
    // and only with it does DS_SHELLFONT (DS_SETFONT with DS_FIXEDSYS) make "MS Shell Dlg"
    // the desktop's shell dialog font.
    w.Word(1);       // dlgVer
    // Where a plain DLGTEMPLATE has its style, 1 followed by 0xFFFF marks the extended form. From
    // here on the order and width of each field are fixed by that format.
    w.Word(0xFFFF);  // signature
    w.Dword(0);      // helpID
    w.Dword(tmpl.exStyle);
    w.Dword(style);
    // Must equal the number of items written below, since the dialog manager reads exactly that
    // many.
    w.Word(static_cast<uint32_t>(tmpl.controls.size()));
    w.Coordinate(tmpl.x);
    w.Coordinate(tmpl.y);
    w.Coordinate(tmpl.cx);
    w.Coordinate(tmpl.cy);
    w.Word(0);  // no menu
    w.Word(0);  // the dialog class
    w.String(tmpl.caption);
    // The font fields are in the template only if the style has this bit; written without it, they
    // would be read as the start of the first control.
    if (style & DS_SETFONT) {
        w.Word(static_cast<uint32_t>(tmpl.pointSize));
        w.Word(FW_NORMAL);
        // One word holds two bytes, italic low and character set high: DEFAULT_CHARSET is 1, which
        // gives 0x0100.
        w.Word(0 | (DEFAULT_CHARSET << 8));  // not italic; the character set
        w.String(tmpl.fontName);
    }
    for (const ControlTemplate& control : tmpl.controls) {
        // DLGITEMTEMPLATEEX, each on a DWORD boundary.
        w.AlignDword();
        w.Dword(0);  // helpID
        w.Dword(control.exStyle);
        w.Dword(control.style);
        w.Coordinate(control.x);
        w.Coordinate(control.y);
        w.Coordinate(control.cx);
        w.Coordinate(control.cy);
        // The extended form has a 32-bit id; without the cast, -1 would go out as 0xFFFFFFFF.
        w.Dword(static_cast<uint16_t>(control.id));  // -1 is 0xFFFF, IDC_STATIC
        // 0xFFFF announces an atom in the next word; anything else there is the first character of
        // a class name.
        if (const uint16_t atom = ControlClassAtom(control.kind); atom != 0) {
            w.Word(0xFFFF);
            w.Word(atom);
        } else {
            w.String(ControlClassName(control.kind));
        }
        w.String(control.text);
        w.Word(0);  // no creation data
    }
    return w.Take();
}

// The part of the client area left for the text, in the control's own coordinates. `dc` must have
// the control's font selected, because the margins depend on the width of its digit 0.
RECT LabelTextArea(ControlKind kind, HWND control, HDC dc) {
    RECT area{};
    ::GetClientRect(control, &area);
    int digit = 0;
    ::GetCharWidth32W(dc, L'0', L'0', &digit);
    switch (kind) {
        case ControlKind::CheckBox:
            // The room of the box and the space after it: at 96 dpi with a digit 6 wide, 12 + 1 +
            // 3 = 16 pixels; at 144 dpi with a digit 9 wide, 18 + 1 + 4 = 23.
            area.left += 12 * ::GetDeviceCaps(dc, LOGPIXELSX) / 96 + 1 + digit / 2;
            break;
        case ControlKind::PushButton: {
            const int inset = ::GetSystemMetrics(SM_CXEDGE) + 1;
            ::InflateRect(&area, -inset, 0);
            break;
        }
        case ControlKind::GroupBox:
            ::InflateRect(&area, -digit, 0);
            break;
        default:
            break;
    }
    return area;
}

namespace {

// Direct children in Z order, which after creation is the order of the controls in the template.
std::vector<HWND> ChildrenOf(HWND dialog) {
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

}  // namespace

std::vector<std::optional<LabelSpan>> LabelSpans(HWND dialog, const DialogTemplate& tmpl) {
    const std::vector<HWND> children = ChildrenOf(dialog);
    // With another number of children the pairing by index would be wrong. The empty result also
    // makes FitLabels do nothing.
    if (children.size() != tmpl.controls.size()) {
        return {};
    }
    // Turns the gap from dialog units into pixels, which depend on the dialog's font.
    RECT gapRect{0, 0, imitation::kLabelGapUnits, 0};
    ::MapDialogRect(dialog, &gapRect);
    const int gap = gapRect.right;
    // All rectangles are gathered in dialog coordinates first, because VisibleRight is given the
    // whole list for each label.
    std::vector<imitation::PlacedControl> placed;
    for (size_t i = 0; i < children.size(); ++i) {
        RECT r{};
        ::GetWindowRect(children[i], &r);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        placed.push_back({tmpl.controls[i].kind, r.left, r.top, r.right, r.bottom});
    }
    std::vector<std::optional<LabelSpan>> spans(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        const ControlKind kind = tmpl.controls[i].kind;
        if (!imitation::HasLabel(kind)) {
            continue;
        }
        HWND control = children[i];
        const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
        HDC dc = ::GetDC(control);
        // A fresh DC has the system font; the measuring needs the control's own.
        const HGDIOBJ previous = ::SelectObject(dc, font);
        RECT area = LabelTextArea(kind, control, dc);
        ::SelectObject(dc, previous);
        ::ReleaseDC(control, dc);
        ::MapWindowPoints(control, dialog, reinterpret_cast<POINT*>(&area), 2);
        // Ends at the text area or at VisibleRight's limit, whichever comes first. The span can
        // thus come out empty or negative, which FitLabels checks for.
        spans[i] = LabelSpan{area.left,
                             std::min<LONG>(area.right, imitation::VisibleRight(placed, i, gap))};
    }
    return spans;
}

// Gives a smaller font to each label wider than its span and returns the fonts made; the other
// labels keep theirs.
std::vector<HFONT> FitLabels(HWND dialog, const DialogTemplate& tmpl) {
    const std::vector<std::optional<LabelSpan>> spans = LabelSpans(dialog, tmpl);
    const std::vector<HWND> children = ChildrenOf(dialog);
    std::vector<HFONT> made;
    for (size_t i = 0; i < spans.size(); ++i) {
        if (!spans[i]) {
            continue;
        }
        HWND control = children[i];
        wchar_t text[256] = {};
        const int length = ::GetWindowTextW(control, text, 256);
        const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
        HDC dc = ::GetDC(control);
        const HGDIOBJ previous = ::SelectObject(dc, font);
        const LONG room = spans[i]->right - spans[i]->left;
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, text, length, &extent);
        // A text of exactly the room's width fits. Without any room no font could help, so the
        // label is left as it is.
        if (extent.cx > room && room > 0) {
            if (HFONT fitting = FittingFont(dc, font, text, length, room)) {
                ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fitting), FALSE);
                // WM_SETFONT does not pass ownership to the control, so the handle is kept here
                // for the caller to delete later.
                made.push_back(fitting);
            }
        }
        ::SelectObject(dc, previous);
        ::ReleaseDC(control, dc);
    }
    return made;
}

}  // namespace kestrio::win32
