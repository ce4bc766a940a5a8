#include "DialogTemplateBuilder.h"

#include <cstring>

#include "WinApi.h"

namespace kestrio::win32 {

namespace {

// Appends the template's 16-bit words; the result is handed over as DWORDs, so that the
// block starts DWORD-aligned as the dialog manager requires.
class Writer {
public:
    void Word(uint32_t value) { words.push_back(static_cast<uint16_t>(value & 0xFFFF)); }
    void Dword(uint32_t value) {
        Word(value & 0xFFFF);
        Word(value >> 16);
    }
    void Coordinate(int value) { Word(static_cast<uint16_t>(static_cast<int16_t>(value))); }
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
    void AlignDword() {
        if (words.size() % 2 != 0) {
            Word(0);
        }
    }
    std::vector<uint32_t> Take() {
        AlignDword();
        std::vector<uint32_t> block(words.size() / 2);
        std::memcpy(block.data(), words.data(), block.size() * sizeof(uint32_t));
        return block;
    }

private:
    std::vector<uint16_t> words;
};

}  // namespace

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
    if ((style & WS_CAPTION) == WS_CAPTION) {
        style |= DS_CENTER;
    }
    // DLGTEMPLATE
    w.Dword(style);
    w.Dword(tmpl.exStyle);
    w.Word(static_cast<uint32_t>(tmpl.controls.size()));
    w.Coordinate(tmpl.x);
    w.Coordinate(tmpl.y);
    w.Coordinate(tmpl.cx);
    w.Coordinate(tmpl.cy);
    w.Word(0);  // no menu
    w.Word(0);  // the dialog class
    w.String(tmpl.caption);
    if (style & DS_SETFONT) {
        w.Word(static_cast<uint32_t>(tmpl.pointSize));
        w.String(tmpl.fontName);
    }
    for (const ControlTemplate& control : tmpl.controls) {
        // DLGITEMTEMPLATE, each on a DWORD boundary.
        w.AlignDword();
        w.Dword(control.style);
        w.Dword(control.exStyle);
        w.Coordinate(control.x);
        w.Coordinate(control.y);
        w.Coordinate(control.cx);
        w.Coordinate(control.cy);
        w.Word(static_cast<uint32_t>(control.id));  // -1 is 0xFFFF, IDC_STATIC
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

}  // namespace kestrio::win32
