// The simulated desktop's clipboard, its viewer chain and its 8-bit code page.
#include <algorithm>
#include <stdexcept>

#include "SimDesktop.h"
#include "SimImpl.h"

namespace kestrio::sim {

// ============================================================================================
// The code page
// ============================================================================================

namespace {

// The code page holds ASCII and 0xA0..0xFF as Latin-1. 0x80..0x9F hold nothing, so the
// mapping stays one to one on what it holds and everything else is the default character.
bool InCodePage(uint32_t c) {
    return c < 0x80 || (c >= 0xA0 && c <= 0xFF);
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

// The result has at most one byte per UTF-16 unit, so the reserve is enough. An unpaired surrogate
// gives one default character, just as a full pair does.
std::string ToCodePage(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (InCodePage(c)) {
            bytes.push_back(static_cast<char>(c));
            continue;
        }
        // A character outside the basic plane is one character: one default character.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Steps over the low half, which would otherwise add a second default character.
            ++i;
        }
        bytes.push_back(SimDesktop::kDefaultChar);
    }
    return bytes;
}

std::u16string FromCodePage(const std::string& bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (char b : bytes) {
        // Plain char may be signed: without this cast the byte 0xE9 would turn negative, widen to
        // a huge uint32_t and fall outside the code page.
        const auto c = static_cast<unsigned char>(b);
        text.push_back(InCodePage(c) ? static_cast<char16_t>(c)
                                     : static_cast<char16_t>(SimDesktop::kDefaultChar));
    }
    return text;
}

std::string SimDesktop::WideCharToMultiByte(const std::u16string& text) {
    // The call is logged by name for the program's own calls; code inside the desktop uses
    // ToCodePage directly and so leaves no trace in the log.
    calls.push_back("WideCharToMultiByte");
    return ToCodePage(text);
}

std::u16string SimDesktop::MultiByteToWideChar(const std::string& bytes) {
    calls.push_back("MultiByteToWideChar");
    return FromCodePage(bytes);
}

// ============================================================================================
// Impl: contents and notification
// ============================================================================================

const ClipEntry* SimDesktop::Impl::FindFormat(uint32_t format) const {
    // The pointer leads into clip itself, so it must not be kept across a change of the contents.
    auto it = std::find_if(clip.begin(), clip.end(),
                           [&](const ClipEntry& e) { return e.format == format; });
    return it == clip.end() ? nullptr : &*it;
}

void SimDesktop::Impl::ClipboardChanged() {
    // Handles given out for the old contents no longer stand for anything.
    clipHandles.clear();
}

// Only the head is told here. Passing the message on is up to the viewers, so one that does not
// forward it cuts off those behind it.
void SimDesktop::Impl::NotifyChain() {
    if (desk.chainHead != kNoWindow) {
        Deliver(desk.chainHead, Msg::DrawClipboard, 0, 0);
    }
}

void SimDesktop::Impl::ForeignWrite(std::vector<ClipEntry> entries) {
    // Another program cannot open the clipboard while this program has it open.
    if (programOpen) {
        return;
    }
    // Contents, owner and handles are all brought up to date before the chain is told, because a
    // viewer may read the clipboard from within the notification.
    clip = std::move(entries);
    clipOwner = OtherProgram();
    ClipboardChanged();
    // However many writes happen during a hold, the flag folds them into a single notification at
    // ReleaseClipboard.
    if (heldByOther) {
        changedWhileHeld = true;  // the chain hears of it when the holder closes
        return;
    }
    NotifyChain();
    Pump();
}

// ============================================================================================
// Impl: the viewer chain
// ============================================================================================

WindowHandle SimDesktop::Impl::JoinChain(WindowHandle window) {
    // The former head has to be saved before it is overwritten: the joining window must keep it as
    // its next, or the older viewers are no longer reachable.
    const WindowHandle former = desk.chainHead;
    desk.chainHead = window;
    chainMembers.insert(window);
    // The new head is told of the current contents at once, from within the call.
    Deliver(window, Msg::DrawClipboard, 0, 0);
    return former;
}

bool SimDesktop::Impl::LeaveChain(WindowHandle window, WindowHandle next) {
    // The erase doubles as the membership test: a window that never joined, or has already left,
    // changes no link and causes no message.
    if (!chainMembers.erase(window)) {
        return false;
    }
    if (desk.chainHead == window) {
        desk.chainHead = next;
    }
    // The message travels from the head; the member whose next is the leaving window relinks.
    if (desk.chainHead != kNoWindow) {
        // With the chain C, B, A, when B leaves naming A as its next, C stays the head and
        // receives B in wParam and A in lParam, then points itself at A. When C leaves instead, B
        // is already the head and gets the message.
        Deliver(desk.chainHead, Msg::ChangeCbChain, static_cast<uintptr_t>(window),
                static_cast<intptr_t>(next));
    }
    return true;
}

// Plays a viewer that keeps the chain's rules: it passes draw messages on and mends its own link
// when the window behind it leaves. A next of kNoWindow marks the end of the chain, where a
// message stops.
intptr_t SimDesktop::Impl::ForeignViewerProc(WindowHandle self, uint32_t message, uintptr_t wParam,
                                             intptr_t lParam) {
    ForeignViewer& viewer = viewers[self];
    if (message == Msg::DrawClipboard) {
        if (viewer.next != kNoWindow) {
            Deliver(viewer.next, message, wParam, lParam);
        }
    } else if (message == Msg::ChangeCbChain) {
        // Once the link is mended the message goes no further, since the leaving window had this
        // viewer as its predecessor and no link beyond needs changing.
        if (static_cast<WindowHandle>(wParam) == viewer.next) {
            viewer.next = static_cast<WindowHandle>(lParam);
        } else if (viewer.next != kNoWindow) {
            Deliver(viewer.next, message, wParam, lParam);
        }
    }
    return 0;
}

// ============================================================================================
// SimDesktop: other programs on the clipboard
// ============================================================================================

namespace {

ClipEntry TextEntry(std::string bytes) {
    ClipEntry entry;
    entry.format = Cf::Text;
    // The emptiness test must come first, as back() on an empty string is undefined. "ab" is
    // stored as 3 bytes, and so is "ab" that already ends in a zero; empty input becomes a single
    // zero.
    if (bytes.empty() || bytes.back() != '\0') {
        bytes.push_back('\0');
    }
    entry.bytes = std::make_shared<const std::string>(std::move(bytes));
    return entry;
}

ClipEntry UnicodeEntry(const std::u16string& text) {
    ClipEntry entry;
    entry.format = Cf::UnicodeText;
    // The text is kept as UTF-16 here; GetClipboardData makes the byte block from it when asked.
    entry.wide = text;
    return entry;
}

ClipEntry FilesEntry(const std::vector<std::u16string>& paths) {
    ClipEntry entry;
    entry.format = Cf::HDrop;
    entry.files = paths;
    return entry;
}

}  // namespace

void SimDesktop::CopyText(const std::u16string& text) {
    impl->WakeHeldTimers();
    // The 8-bit entry goes first, and the order can be seen: ClipboardFormats and
    // EnumClipboardFormats report entries as they are stored.
    impl->ForeignWrite({TextEntry(ToCodePage(text)), UnicodeEntry(text)});
}

void SimDesktop::CopyBytes(const std::string& bytes) {
    impl->WakeHeldTimers();
    // The bytes skip the code page conversion, so values from 0x80 to 0x9F can be put on the
    // clipboard as they are. A zero in the middle stays in the block, but ClipboardBytes and
    // GlobalLock stop reading there.
    impl->ForeignWrite({TextEntry(bytes)});
}

void SimDesktop::CopyFiles(const std::vector<std::u16string>& paths) {
    impl->WakeHeldTimers();
    impl->ForeignWrite({FilesEntry(paths)});
}

void SimDesktop::CopyTextAndFiles(const std::u16string& text,
                                  const std::vector<std::u16string>& paths) {
    impl->WakeHeldTimers();
    impl->ForeignWrite({TextEntry(ToCodePage(text)), UnicodeEntry(text), FilesEntry(paths)});
}

void SimDesktop::CopyFormats(const std::vector<uint32_t>& formats) {
    impl->WakeHeldTimers();
    std::vector<ClipEntry> entries;
    for (uint32_t format : formats) {
        ClipEntry entry;
        entry.format = format;
        entry.bytes = std::make_shared<const std::string>(1, '\x5A');  // some opaque data
        entries.push_back(std::move(entry));
    }
    impl->ForeignWrite(std::move(entries));
}

void SimDesktop::HoldClipboard() {
    impl->WakeHeldTimers();
    if (impl->programOpen) {
        throw std::logic_error("SimDesktop: HoldClipboard while the program has it open");
    }
    // From here the program's OpenClipboard fails until ReleaseClipboard. Writes by other programs
    // still replace the contents; just their notification waits.
    impl->heldByOther = true;
}

void SimDesktop::ReleaseClipboard() {
    impl->WakeHeldTimers();
    if (!impl->heldByOther) {
        return;
    }
    // The hold must end before the chain is told, or a viewer in the program that reacts to the
    // message by opening the clipboard would be refused.
    impl->heldByOther = false;
    if (impl->changedWhileHeld) {
        impl->changedWhileHeld = false;
        impl->NotifyChain();
    }
    impl->Pump();
}

std::optional<std::string> SimDesktop::ClipboardBytes() const {
    // Nothing when there is no 8-bit entry, as after CopyFiles; an empty string when there is one
    // without text.
    const ClipEntry* entry = impl->FindFormat(Cf::Text);
    if (!entry) {
        return std::nullopt;
    }
    // If the block holds no zero, find gives npos and substr returns all of it.
    return entry->bytes->substr(0, entry->bytes->find('\0'));
}

std::optional<std::u16string> SimDesktop::ClipboardText() const {
    // Reads the 8-bit form even when a Unicode entry is present, so a copied character outside the
    // code page comes back as the default character.
    const std::optional<std::string> bytes = ClipboardBytes();
    if (!bytes) {
        return std::nullopt;
    }
    return FromCodePage(*bytes);
}

WindowHandle SimDesktop::ClipboardOwner() const {
    return impl->clipOwner;
}

std::vector<uint32_t> SimDesktop::ClipboardFormats() const {
    std::vector<uint32_t> formats;
    for (const ClipEntry& e : impl->clip) {
        formats.push_back(e.format);
    }
    return formats;
}

// ============================================================================================
// SimDesktop: the viewer chain, seen from the test
// ============================================================================================

WindowHandle SimDesktop::AddForeignViewer() {
    impl->WakeHeldTimers();
    const WindowHandle viewer = impl->NewHandle();
    SimWindow& window = impl->windows[viewer];
    window.handle = viewer;
    window.program = "viewer";
    // The viewer is registered before it joins, because JoinChain already delivers a message to
    // it.
    impl->viewers[viewer] = ForeignViewer{};
    {
        // The inner scope ends the batch after the viewer's next is stored and before the handle
        // is returned.
        Impl::Batch batch(*impl);
        // Like any viewer it learns its next only when the join returns, after the
        // notification that the join brings.
        const WindowHandle next = impl->JoinChain(viewer);
        impl->viewers[viewer].next = next;
    }
    return viewer;
}

void SimDesktop::RemoveForeignViewer(WindowHandle viewer) {
    impl->WakeHeldTimers();
    auto it = impl->viewers.find(viewer);
    if (it == impl->viewers.end()) {
        throw std::logic_error("SimDesktop: not a foreign viewer");
    }
    Impl::Batch batch(*impl);
    // The viewer leaves the chain but its entry in viewers stays, so ForeignNext still answers for
    // it and removing it again does nothing instead of throwing.
    impl->LeaveChain(viewer, it->second.next);
}

// Follows the links from the head as a message would travel, taking each window's next from
// wherever it is kept.
std::vector<WindowHandle> SimDesktop::ChainOrder() const {
    std::vector<WindowHandle> order;
    std::set<WindowHandle> seen;
    WindowHandle current = chainHead;
    // The insert fails for a window already visited, which ends the walk when the links form a
    // loop.
    while (current != kNoWindow && seen.insert(current).second) {
        order.push_back(current);
        // The window has been listed by now, so the result shows a link that still leads to a
        // window that left.
        if (!impl->chainMembers.count(current)) {
            break;  // a stale link: whatever it points at is no member
        }
        auto viewer = impl->viewers.find(current);
        if (viewer != impl->viewers.end()) {
            // The main window's next is held by the program, so it is asked for through a
            // callback, and only while the program runs and the callback is set.
            current = viewer->second.next;
        } else if (current == impl->mainWindow && Running() && mainWindowNextViewer) {
            current = mainWindowNextViewer();
        } else {
            break;  // a window whose next the desktop cannot know
        }
    }
    return order;
}

int SimDesktop::DrawClipboardReceived(WindowHandle viewer) const {
    // An unknown handle counts as 0 messages here, whereas ForeignNext throws for one.
    auto it = impl->drawReceived.find(viewer);
    return it == impl->drawReceived.end() ? 0 : it->second;
}

std::vector<SimDesktop::ChangeCbChainMessage> SimDesktop::ChangeCbChainReceived(
    WindowHandle viewer) const {
    auto it = impl->changeReceived.find(viewer);
    return it == impl->changeReceived.end() ? std::vector<ChangeCbChainMessage>{} : it->second;
}

WindowHandle SimDesktop::ForeignNext(WindowHandle viewer) const {
    auto it = impl->viewers.find(viewer);
    if (it == impl->viewers.end()) {
        throw std::logic_error("SimDesktop: not a foreign viewer");
    }
    return it->second.next;
}

// ============================================================================================
// Platform: the clipboard
// ============================================================================================

bool SimDesktop::OpenClipboard(WindowHandle owner) {
    calls.push_back("OpenClipboard");
    if (impl->heldByOther) {
        return false;
    }
    if (impl->programOpen) {
        // Repeated openings are not counted: a single CloseClipboard ends them all.
        return impl->openOwner == owner;  // the same window may open it again
    }
    impl->programOpen = true;
    impl->openOwner = owner;
    // Starts afresh, so that closing notifies the chain just for changes made during this opening.
    impl->changedWhileOpen = false;
    return true;
}

bool SimDesktop::CloseClipboard() {
    calls.push_back("CloseClipboard");
    // Only the program's own opening is closed: another program's hold is not ours to end.
    if (!impl->programOpen) {
        return false;
    }
    // The clipboard counts as closed before the chain is told, so a viewer can open it from within
    // the notification. All changes of one opening together cause one notification.
    impl->programOpen = false;
    impl->openOwner = kNoWindow;
    if (impl->changedWhileOpen) {
        impl->changedWhileOpen = false;
        impl->NotifyChain();
    }
    return true;
}

bool SimDesktop::EmptyClipboard() {
    calls.push_back("EmptyClipboard");
    if (!impl->programOpen) {
        return false;
    }
    impl->clip.clear();
    // The writer opens without a window; the data is still the program's, so its main
    // window is named the owner.
    impl->clipOwner = impl->openOwner != kNoWindow ? impl->openOwner : impl->mainWindow;
    // Emptying is a change by itself: the chain hears of it at the close even if no data follows.
    impl->changedWhileOpen = true;
    impl->ClipboardChanged();
    return true;
}

bool SimDesktop::IsClipboardFormatAvailable(uint32_t format) {
    calls.push_back("IsClipboardFormatAvailable");
    // Unlike GetClipboardData, this answers without the clipboard being open.
    return impl->FindFormat(format) != nullptr;
}

ClipboardHandle SimDesktop::GetClipboardData(uint32_t format) {
    calls.push_back("GetClipboardData");
    if (!impl->programOpen) {
        return 0;
    }
    // A one-shot switch: it makes the next request for 8-bit text fail and then resets. Requests
    // for other formats, or with the clipboard closed, do not use it up.
    if (format == Cf::Text && nullTextHandle) {
        nullTextHandle = false;
        return 0;
    }
    const ClipEntry* entry = impl->FindFormat(format);
    if (!entry) {
        return 0;
    }
    ClipHandleData data;
    data.format = format;
    if (format == Cf::UnicodeText) {
        // Copies the UTF-16 units byte for byte; the extra unit is the terminating zero that
        // c_str() guarantees, so "ab" gives 6 bytes.
        data.bytes =
            std::make_shared<const std::string>(reinterpret_cast<const char*>(entry->wide.c_str()),
                                                (entry->wide.size() + 1) * sizeof(char16_t));
    } else {
        data.bytes = entry->bytes;
    }
    data.files = entry->files;
    const ClipboardHandle handle = impl->nextClipHandle;
    // Each request gets a new number, even for the same format. The counter is not reset when
    // ClipboardChanged clears the table, so a handle to old contents does not come to mean newer
    // data.
    impl->nextClipHandle += 0x10;
    impl->clipHandles[handle] = std::move(data);
    return handle;
}

size_t SimDesktop::GlobalSize(ClipboardHandle handle) {
    calls.push_back("GlobalSize");
    auto it = impl->clipHandles.find(handle);
    // For text the size includes the terminating zero, so "ab" copied by CopyText measures 3 as
    // 8-bit text. An unknown or outdated handle gives 0.
    return it == impl->clipHandles.end() ? 0 : it->second.bytes->size();
}

std::optional<SharedText> SimDesktop::GlobalLock(ClipboardHandle handle) {
    calls.push_back("GlobalLock");
    auto it = impl->clipHandles.find(handle);
    if (it == impl->clipHandles.end()) {
        return std::nullopt;
    }
    // Also a one-shot switch, tested before the count goes up: a failed lock leaves nothing to
    // unlock.
    if (it->second.format == Cf::Text && failTextLock) {
        failTextLock = false;
        return std::nullopt;
    }
    ++it->second.locks;
    // This desktop's clipboard text is 8-bit, in its small code page: it becomes the
    // program's text here, at the desktop's edge, and what the code page lacks is lost.
    const std::string& bytes = *it->second.bytes;
    return SharedText(FromCodePage(bytes.substr(0, bytes.find('\0'))));
}

void SimDesktop::GlobalUnlock(ClipboardHandle handle) {
    calls.push_back("GlobalUnlock");
    auto it = impl->clipHandles.find(handle);
    // Surplus unlocks are ignored, which keeps the count from falling below zero.
    if (it != impl->clipHandles.end() && it->second.locks > 0) {
        --it->second.locks;
    }
}

uint32_t SimDesktop::DragQueryFileCount(ClipboardHandle drop) {
    calls.push_back("DragQueryFileCount");
    auto it = impl->clipHandles.find(drop);
    if (it == impl->clipHandles.end() || it->second.format != Cf::HDrop) {
        return 0;
    }
    return static_cast<uint32_t>(it->second.files.size());
}

std::u16string SimDesktop::DragQueryFile(ClipboardHandle drop, uint32_t index, uint32_t capacity) {
    calls.push_back("DragQueryFile");
    auto it = impl->clipHandles.find(drop);
    // Capacity 0 has to be refused here, since capacity - 1 would wrap round to 4294967295 and let
    // the whole path through. A capacity of 5 returns at most 4 units.
    if (it == impl->clipHandles.end() || it->second.format != Cf::HDrop ||
        index >= it->second.files.size() || capacity == 0) {
        return {};
    }
    const std::u16string& path = it->second.files[index];
    // The fixed buffer keeps room for the terminating zero.
    return path.substr(0, std::min<size_t>(path.size(), capacity - 1));
}

uint32_t SimDesktop::EnumClipboardFormats(uint32_t format) {
    calls.push_back("EnumClipboardFormats");
    if (!impl->programOpen) {
        return 0;
    }
    const auto& clip = impl->clip;
    // Format 0 starts the walk and a result of 0 ends it: with formats 7 and 9 stored, asking with
    // 0, 7 and 9 gives 7, 9 and 0.
    if (format == 0) {
        return clip.empty() ? 0 : clip.front().format;
    }
    auto it = std::find_if(clip.begin(), clip.end(),
                           [&](const ClipEntry& e) { return e.format == format; });
    // A format that is not present ends the walk too. It is tested first because std::next must
    // not be applied to end().
    if (it == clip.end() || std::next(it) == clip.end()) {
        return 0;
    }
    return std::next(it)->format;
}

bool SimDesktop::SetClipboardData(uint32_t format, SharedText text) {
    calls.push_back("SetClipboardData");
    if (!impl->programOpen) {
        return false;
    }
    // Into the code page, with its losses, and a terminating zero as the desktop's 8-bit
    // text has one.
    ClipEntry entry;
    entry.format = format;
    std::string block = ToCodePage(text.ToU16());
    block.push_back('\0');
    entry.bytes = std::make_shared<const std::string>(std::move(block));
    auto it = std::find_if(impl->clip.begin(), impl->clip.end(),
                           [&](const ClipEntry& e) { return e.format == format; });
    // Setting a format again replaces its entry where it stands, so the enumeration order is kept;
    // a new format goes to the end.
    if (it != impl->clip.end()) {
        *it = std::move(entry);
    } else {
        impl->clip.push_back(std::move(entry));
    }
    // Ownership moves even without a preceding EmptyClipboard, in which case entries of other
    // formats remain beside the new one.
    impl->clipOwner = impl->openOwner != kNoWindow ? impl->openOwner : impl->mainWindow;
    impl->changedWhileOpen = true;
    impl->ClipboardChanged();
    return true;
}

WindowHandle SimDesktop::SetClipboardViewer(WindowHandle window) {
    calls.push_back("SetClipboardViewer");
    // A refused window gets kNoWindow, and so does the first window to join an empty chain: the
    // result alone does not tell the two apart.
    if (window == kNoWindow || !impl->Live(window)) {
        return kNoWindow;
    }
    return impl->JoinChain(window);
}

bool SimDesktop::ChangeClipboardChain(WindowHandle window, WindowHandle next) {
    calls.push_back("ChangeClipboardChain");
    // True means that the window was a member, not that some viewer has relinked.
    return impl->LeaveChain(window, next);
}

}  // namespace kestrio::sim
