#include "CompoundText.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kestrio::x11 {

namespace {

// Xlib converts only with a display, for the atom that names the encoding: a connection of
// its own, opened on first use and kept.
Display* ConversionDisplay() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

}  // namespace

std::optional<std::string> CompoundTextToUtf8(std::string_view bytes) {
    if (bytes.empty()) {
        return std::string();
    }
    Display* display = ConversionDisplay();
    if (display == nullptr) {
        return std::nullopt;
    }
    static const Atom compoundText = XInternAtom(display, "COMPOUND_TEXT", False);
    XTextProperty property{};
    property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    property.encoding = compoundText;
    property.format = 8;
    property.nitems = bytes.size();
    char** list = nullptr;
    int count = 0;
    // Success is 0; a positive result counts the characters that did not convert.
    const int result = Xutf8TextPropertyToTextList(display, &property, &list, &count);
    if (result != Success) {
        if (list != nullptr) {
            XFreeStringList(list);
        }
        return std::nullopt;
    }
    // A zero byte separates the list's strings: joined again, the zeros stay in the text.
    std::string utf8;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            utf8 += '\0';
        }
        utf8 += list[i];
    }
    if (list != nullptr) {
        XFreeStringList(list);
    }
    return utf8;
}

}  // namespace kestrio::x11
