// The compositor's clipboard, seen through data-control (ext_data_control_v1, or the wlr
// protocol it came from: see DataControl.h), which tells a program of every selection
// whoever has the focus, and lets it set one.
//
// The rules are those of the X selection (x11::X11Clipboard): a new owner's offer is read
// from the event loop through a pipe, never waited for, into a snapshot; the change is
// announced only once the snapshot is whole. An owner that sends nothing for `stallLimit`
// is given up: the change is announced with a snapshot that does not open, which the reader
// takes for a clipboard held elsewhere. A text above `sizeLimit` (kLargestText, as on the X
// selection) is not taken: reading stops there, and the change is announced with a text
// too big to lock. A newer offer supersedes one still being read. A file manager's list
// wins over the text beside it; a text a password manager marks as secret is neither read
// nor announced. When the owner of a text goes away (the compositor then clears the
// selection), the program offers the same text again, silently. Writing sets a selection
// of the program's own, served from the program's shared buffer for as long as nobody
// replaces it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClipboardService.h"
#include "WaylandConnection.h"
#include "X11Clipboard.h"

class QObject;
class QSocketNotifier;
class QTimer;

namespace kestrio::wayland {

using x11::ClipText;

class WaylandClipboard final : public x11::ClipboardService {
public:
    // `announce` is told of each change once its snapshot is whole.
    WaylandClipboard(WaylandConnection& wl, std::function<void()> announce);
    ~WaylandClipboard() override;
    WaylandClipboard(const WaylandClipboard&) = delete;
    WaylandClipboard& operator=(const WaylandClipboard&) = delete;

    // Whether the compositor gave the program a data-control device.
    bool Available() const { return device != nullptr; }
    // The connection is gone, and with it the clipboard: it opens no more, for reading or
    // writing, and the change is announced.
    void ConnectionLost();

    bool Close() override;
    bool SetData(uint32_t format, SharedText text) override;

    // A read of a new owner's offer is under way.
    bool Reading() const { return read != nullptr; }
    // The program's own text is the selection.
    bool Owning() const { return source != nullptr; }
    // How many offers of other programs have appeared.
    uint64_t OffersSeen() const { return offersSeen; }
    // The bytes kept for the read under way, for what a test measures.
    size_t ReadBytes() const;

    std::chrono::milliseconds stallLimit{5000};
    // The largest text taken; a file list or a secret hint beyond it is refused.
    size_t sizeLimit = kLargestText;
    // How many MIME types of one offer are kept; a flood beyond it is dropped.
    size_t mimeLimit = 1024;

private:
    // An offer as it is announced: its types come before it becomes the selection.
    struct Offer {
        wl_proxy* offer = nullptr;
        std::vector<std::string> mimes;
        bool own = false;  // carries the program's own mark
        uint64_t serial = 0;
    };
    enum class Step { Secret, Files, Text };
    struct Read;
    struct Transfer;

    // Device events.
    static void OnDataOffer(void* data, wl_proxy*, wl_proxy*);
    static void OnSelection(void* data, wl_proxy*, wl_proxy*);
    static void OnFinished(void* data, wl_proxy*);
    static void OnPrimarySelection(void* data, wl_proxy*, wl_proxy*);
    static void OnOfferMime(void* data, wl_proxy*, const char* mime);
    void Selection(wl_proxy* offer);
    Offer* FindOffer(wl_proxy* offer);
    void DropOffer(wl_proxy* offer);

    // Reading.
    void StartRead(Offer offer);
    bool AskNext();
    void Ask(const std::string& mime);
    void OnReadable();
    void OnEndOfData();
    bool Answered();
    // The offer is bigger than the program takes: reading stops here.
    bool TooBig(size_t seen);
    bool Finish();
    void GiveUp();
    void Announce();
    void CheckStall();
    void UpdateWatch();

    // Writing and serving.
    void SetOwnSelection(std::optional<SharedText> text);
    static void OnSend(void* data, wl_proxy*, const char* mime, int32_t fd);
    static void OnCancelled(void* data, wl_proxy*);
    void Serve(const std::string& mime, int fd);
    void ContinueTransfer(Transfer& transfer);
    void TakeOver();

    WaylandConnection& wl;
    const DataControlProtocol* protocol;
    std::function<void()> announce;
    wl_proxy* device = nullptr;
    std::vector<Offer> offers;  // announced, not yet the selection
    Offer selection;            // the current selection's offer, if another program's
    uint64_t nextSerial = 1;
    std::unique_ptr<Read> read;
    std::unique_ptr<QTimer> stallWatch;
    uint64_t snapshotSerial = 0;  // the offer the snapshot was read from
    wl_proxy* source = nullptr;
    std::optional<SharedText> ownedText;  // UTF-8
    std::string ownMark;
    // Selections set again after their owner left whose offer is still to come back: the
    // program's own business, not announced.
    int silentTakeOvers = 0;
    uint64_t offersSeen = 0;
    std::vector<std::unique_ptr<Transfer>> transfers;
    std::unique_ptr<QObject> owner;
};

}  // namespace kestrio::wayland
