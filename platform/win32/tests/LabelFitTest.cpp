// Every label of the program's windows and dialogs is whole and readable in the font the
// dialog manager gives it: each text, measured with GetTextExtentPoint32 in its control's own
// font, fits the part of the control's client rectangle where the control draws text and
// ends before any other control that covers the control's right end; and every character of
// it is drawn from a glyph, not as the box of a character no font has.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DialogTemplateBuilder.h"
#include "Win32Desktop.h"
#include "imitation/LabelRoom.h"

namespace kestrio::win32 {
namespace {

class Blank : public CDialog {
public:
    using CDialog::CDialog;
};

// The pixels of one character drawn alone in `font`, with the fonts the system links to it.
std::vector<uint8_t> Drawn(HFONT font, wchar_t c) {
    constexpr int kSize = 48;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = ::CreateBitmap(kSize, kSize, 1, 1, nullptr);
    const HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
    const HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
    ::TextOutW(dc, 2, 2, &c, 1);
    std::vector<uint8_t> bits(kSize * kSize / 8);
    ::GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data());
    ::SelectObject(dc, oldFont);
    ::SelectObject(dc, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return bits;
}

// The characters of a text that `font` draws as it draws a private-use character: the box of
// a character it has no glyph for.
std::wstring WithoutGlyphs(const std::wstring& text, HFONT font) {
    const std::vector<uint8_t> missing = Drawn(font, L'\xE000');
    std::wstring without;
    for (const wchar_t c : text) {
        if (c != L' ' && Drawn(font, c) == missing) {
            without += c;
        }
    }
    return without;
}

TEST(LabelFit, EveryLabelIsWholeAndEveryCharacterHasAGlyph) {
    INITCOMMONCONTROLSEX common{};
    common.dwSize = sizeof common;
    common.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_HOTKEY_CLASS;
    ::InitCommonControlsEx(&common);
    Win32Desktop desk{::GetModuleHandleW(nullptr)};

    for (const DialogTemplate* tmpl :
         {&kMainDialogTemplate, &kSettingsDialogTemplate, &kListDialogTemplate}) {
        SCOPED_TRACE(tmpl->id);
        Blank dialogObject(desk);
        HWND dialog = reinterpret_cast<HWND>(desk.CreateDialogWindow(dialogObject, *tmpl, 0));
        ASSERT_NE(dialog, nullptr);
        std::vector<HWND> children;
        for (HWND child = ::GetWindow(dialog, GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            children.push_back(child);
        }
        ASSERT_EQ(children.size(), tmpl->controls.size());

        const std::vector<std::optional<LabelSpan>> spans = LabelSpans(dialog, *tmpl);
        ASSERT_EQ(spans.size(), children.size());
        for (size_t i = 0; i < children.size(); ++i) {
            const ControlKind kind = tmpl->controls[i].kind;
            if (!spans[i]) {
                continue;
            }
            HWND control = children[i];
            wchar_t buffer[256] = {};
            const std::wstring text(buffer, ::GetWindowTextW(control, buffer, 256));
            ASSERT_EQ(FromWide(text.c_str(), text.size()), tmpl->controls[i].text);
            const std::string name = Utf8OfWide(text.c_str(), text.size());

            const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
            HDC dc = ::GetDC(control);
            const HGDIOBJ previous = ::SelectObject(dc, font);
            SIZE extent{};
            ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
            TEXTMETRICW metrics{};
            ::GetTextMetricsW(dc, &metrics);
            wchar_t face[LF_FACESIZE] = {};
            ::GetTextFaceW(dc, LF_FACESIZE, face);
            ::SelectObject(dc, previous);
            ::ReleaseDC(control, dc);
            RECT box{};
            ::GetWindowRect(control, &box);

            ASSERT_GT(extent.cx, 0) << name;
            EXPECT_LE(extent.cx, spans[i]->right - spans[i]->left)
                << "\"" << name << "\" in " << Utf8OfWide(face, wcslen(face)) << " at "
                << metrics.tmHeight << " px";
            if (kind != ControlKind::GroupBox) {
                EXPECT_LE(metrics.tmHeight, box.bottom - box.top)
                    << "\"" << name << "\" is taller than its box";
            }
            const std::wstring without = WithoutGlyphs(text, font);
            EXPECT_EQ(Utf8OfWide(without.c_str(), without.size()), "")
                << "\"" << name << "\" has characters no font draws";
        }
        ::DestroyWindow(dialog);
    }
}

}  // namespace
}  // namespace kestrio::win32
