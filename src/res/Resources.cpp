/*
 * Supplies the main and list windows' dialog templates as constant data, and builds and edits
 * popup menus held as plain value trees. Each template's control span points into a file-scope
 * array, which has to live as long as the template. LoadMenu hands the caller a tree of its own;
 * GetSubMenu returns a pointer into such a tree, and InsertMenu and AppendMenu change one in
 * place, which can move its items and leave earlier pointers dangling.
 */
#include "res/Resources.h"

#include "shell/WinConst.h"

namespace kestrio {

namespace {

constexpr ControlTemplate kMainControls[] = {
    {Res::Edit, ControlKind::Edit, u"", 2, 2, 318, 202,
     Style::Child | Style::Visible | Style::Border | Style::VScroll | Style::HScroll |
         Style::TabStop | Style::EsMultiline | Style::EsAutoVScroll | Style::EsAutoHScroll |
         Style::EsWantReturn,
     0},
};

constexpr ControlTemplate kListControls[] = {
    {Res::ListBox, ControlKind::ListBox, u"", 2, 2, 318, 202,
     Style::Child | Style::Visible | Style::Border | Style::VScroll | Style::TabStop |
         Style::LbsNotify | Style::LbsNoIntegralHeight,
     0},
};

}  // namespace

// The main window: no caption, a sizing border, always on top.
const DialogTemplate kMainDialogTemplate = {
    Res::MainDialog,
    0,
    0,
    323,
    206,
    Style::Popup | Style::Visible | Style::SysMenu | Style::ThickFrame | Style::DsSetFont,
    ExStyle::Topmost,
    u"",
    u"MS UI Gothic",
    9,
    kMainControls,
};

// The list window: no border, no caption, hidden until the first browsing step.
const DialogTemplate kListDialogTemplate = {
    Res::ListDialog,
    0,
    0,
    323,
    206,
    Style::Popup | Style::DsSetFont,
    ExStyle::Topmost,
    u"",
    u"MS UI Gothic",
    9,
    kListControls,
};

// An id other than Res::PopupMenu gives an empty bar, for which GetSubMenu returns nullptr. Inside
// the popup the red, green and blue groups stand at positions 1, 2 and 3, behind a leading
// separator; reordering the items shifts any lookup by position.
Menu LoadMenu(int id) {
    Menu bar;
    if (id != Res::PopupMenu) {
        return bar;
    }
    auto separator = [] { return MenuItem{MenuItem::Kind::Separator, u"", 0, {}}; };
    auto group = [&](std::u16string name) {
        MenuItem item{MenuItem::Kind::Popup, std::move(name), 0, {}};
        item.submenu.items.push_back(separator());
        return item;
    };
    MenuItem popup{MenuItem::Kind::Popup, u"menu", 0, {}};
    popup.submenu.items = {
        separator(),
        group(u"red"),
        group(u"green"),
        group(u"blue"),
        separator(),
        MenuItem{MenuItem::Kind::String, u"Settings", Res::CmdSettings, {}},
        MenuItem{MenuItem::Kind::String, u"Exit", Res::CmdExit, {}},
    };
    bar.items.push_back(std::move(popup));
    return bar;
}

Menu* GetSubMenu(Menu& menu, int position) {
    if (position < 0 || static_cast<size_t>(position) >= menu.items.size()) {
        return nullptr;
    }
    MenuItem& item = menu.items[static_cast<size_t>(position)];
    return item.kind == MenuItem::Kind::Popup ? &item.submenu : nullptr;
}

// A negative position appends as well: in a menu of three items, 1 inserts before the second,
// while -1 and 3 both add at the end.
void InsertMenu(Menu& menu, int position, uint32_t command, std::u16string text) {
    // Like the desktop's menus, a position past the end appends.
    auto at = menu.items.end();
    if (position >= 0 && static_cast<size_t>(position) < menu.items.size()) {
        at = menu.items.begin() + position;
    }
    menu.items.insert(at, MenuItem{MenuItem::Kind::String, std::move(text), command, {}});
}

void AppendMenu(Menu& menu, uint32_t command, std::u16string text) {
    menu.items.push_back(MenuItem{MenuItem::Kind::String, std::move(text), command, {}});
}

}  // namespace kestrio
