// What the system's multi-line edit control is given to show for a text, and the user's
// changes to it carried back onto the text as it was set. The control breaks lines only at
// CR LF and cannot hold a NUL, so it shows a lone CR or LF as CR LF and NUL as U+2400;
// everything else it shows as it is. Each change the user makes is found by comparing
// what the control holds with what it held before, and only that span is taken from the
// control: the rest of the text keeps its own line breaks and NULs, however often the
// user edits elsewhere.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/SharedText.h"

namespace kestrio::win32 {

class EditDisplay {
public:
    // A text set by the program. Returns what the control is to show, or nothing when that
    // is the text itself (the usual case, which costs no copy).
    std::optional<std::u16string> Set(const SharedText& text);

    // The control now holds `now` after one change by the user, with its caret at `caret`
    // (which tells where the change ended when the comparison alone cannot). Returns the
    // text the change leaves; Accept makes it the text.
    struct Change {
        std::u16string text;
        std::u16string shown;
        std::vector<size_t> expanded;
    };
    Change Changed(std::u16string_view now, size_t caret);
    void Accept(Change change);

    // The text as set and changed since; what the control holds.
    SharedText Text() const { return edited ? SharedText(text) : original; }
    std::u16string_view Shown() const;

private:
    // The text and the control's copy as strings of their own: made at the first change.
    void MakeOwn();

    SharedText original;
    std::u16string originalShown;  // empty when the control shows the text as it is
    bool edited = false;
    std::u16string text;
    std::u16string shown;
    // Where in `shown` a lone CR or LF of the text stands as CR LF, in rising order.
    std::vector<size_t> expanded;
};

}  // namespace kestrio::win32
