#include "WaylandClipboard.h"

#include <fcntl.h>
#include <unistd.h>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "ClipboardFormats.h"
#include "CompoundText.h"
#include "OfferRead.h"
#include "shell/Text.h"
#include "shell/WinConst.h"

namespace kestrio::wayland {

namespace {

using Clock = std::chrono::steady_clock;

// What the reader's data handles stand for while the clipboard is open.
// The type a password manager offers beside a text, and its value for a secret.
constexpr std::string_view kSecretHint = "x-kde-passwordManagerHint";
constexpr std::string_view kSecret = "secret";
// What the program's own selection offers, the types Wayland and X programs ask for.
constexpr std::string_view kOwnTextTypes[] = {"text/plain;charset=utf-8", "text/plain",
                                              "UTF8_STRING", "TEXT", "STRING"};

// How much of a fast owner's data is taken in one turn of the event loop.
constexpr size_t kReadTurnBytes = size_t{4} << 20;
constexpr size_t kReadPiece = 64 * 1024;
// A program pasting the program's text that takes nothing for this long is given up.
constexpr auto kTransferIdleLimit = std::chrono::seconds(5);

// A notifier may go from within its own signal: it is disabled at once and deleted once
// the loop is back.
struct NotifierDeleter {
    void operator()(QSocketNotifier* notifier) const {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
};
using NotifierPtr = std::unique_ptr<QSocketNotifier, NotifierDeleter>;

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

// One conversation with one owner: a type at a time through a pipe.
struct WaylandClipboard::Read {
    ~Read() {
        notifier.reset();
        CloseFd(fd);
        if (sync) {
            wl_callback_destroy(sync);
        }
    }
    Step step = Step::Secret;
    std::vector<std::string> pending;  // types still to ask for in this step
    std::string mime;
    int fd = -1;
    NotifierPtr notifier;
    wl_callback* sync = nullptr;  // the round trip after the end of the data
    ClipText data;
    Clock::time_point lastProgress;
    x11::ClipboardSnapshot result;
};

// The program's text going to a program that pastes it.
struct WaylandClipboard::Transfer {
    ~Transfer() {
        notifier.reset();
        CloseFd(fd);
    }
    int fd = -1;
    std::shared_ptr<const void> keep;  // what holds `bytes`
    std::string_view bytes;
    size_t offset = 0;
    Clock::time_point lastActivity;
    NotifierPtr notifier;
};

WaylandClipboard::WaylandClipboard(WaylandConnection& wl, std::function<void()> announce)
    : wl(wl),
      protocol(wl.DataControlKind()),
      announce(std::move(announce)),
      owner(std::make_unique<QObject>()) {
    // A program that pastes may close its end early: the write then fails with EPIPE
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    ownMark = "application/x-kestrio-own;pid=" + std::to_string(::getpid());
    stallWatch = std::make_unique<QTimer>();
    stallWatch->setInterval(50);
    QObject::connect(stallWatch.get(), &QTimer::timeout, owner.get(), [this] { CheckStall(); });
    if (!wl.DataControl() || !wl.Seat()) {
        return;
    }
    static const DataControlDeviceListener listener = {
        &WaylandClipboard::OnDataOffer, &WaylandClipboard::OnSelection,
        &WaylandClipboard::OnFinished, &WaylandClipboard::OnPrimarySelection};
    device = protocol->getDevice(wl.DataControl(), wl.Seat());
    Listen(device, listener, this);
    // The selection at start comes at once; nobody listens yet, so its completion is
    // announced to no one and the first read finds it.
    wl_display_roundtrip(wl.Display());
}

WaylandClipboard::~WaylandClipboard() {
    read.reset();
    transfers.clear();
    stallWatch.reset();
    if (source) {
        protocol->destroySource(source);
    }
    if (selection.offer) {
        protocol->destroyOffer(selection.offer);
    }
    for (Offer& offer : offers) {
        protocol->destroyOffer(offer.offer);
    }
    if (device) {
        protocol->destroyDevice(device);
    }
    wl.Flush();
}

void WaylandClipboard::ConnectionLost() {
    if (unreachable) {
        return;
    }
    // What was read or served is gone with the connection; the fds of reads and transfers
    // are closed, the objects go with the connection.
    read.reset();
    transfers.clear();
    UpdateWatch();
    unreachable = true;
    Announce();
}

size_t WaylandClipboard::ReadBytes() const {
    return read ? read->data.Size() : 0;
}

// ---- The reader's side: the last announced snapshot ---------------------------------------------

bool WaylandClipboard::Close() {
    if (open && (emptied || pendingText)) {
        ownedText = pendingText;
        // The program's own text supersedes whatever offer was being read, and reads back
        // at once; its coming back as the selection is the change to announce.
        read.reset();
        UpdateWatch();
        SetOwnSelection(ownedText);
        snapshot = x11::ClipboardSnapshot::Own(ownedText);
        snapshotSerial = 0;
    }
    Closed();
    return true;
}

bool WaylandClipboard::SetData(uint32_t format, SharedText text) {
    if (!open || format != Cf::Text) {
        return false;
    }
    // The selection carries UTF-8: a text the program made (typed, or from its data file)
    // is written so once; a text read from the clipboard is served from its own buffer.
    if (text.encoding() != SharedText::Encoding::Utf8) {
        text = SharedText::Utf8(ToUtf8(text.Utf16Units()));
    }
    pendingText = std::move(text);
    return true;
}

// ---- Offers and the selection ---------------------------------------------------------------

void WaylandClipboard::OnDataOffer(void* data, wl_proxy*, wl_proxy* offer) {
    auto* self = static_cast<WaylandClipboard*>(data);
    static const DataControlOfferListener listener = {&WaylandClipboard::OnOfferMime};
    Listen(offer, listener, self);
    Offer announced;
    announced.offer = offer;
    announced.serial = self->nextSerial++;
    self->offers.push_back(std::move(announced));
}

void WaylandClipboard::OnOfferMime(void* data, wl_proxy* offer, const char* mime) {
    auto* self = static_cast<WaylandClipboard*>(data);
    Offer* announced = self->FindOffer(offer);
    if (!announced) {
        return;
    }
    AddOfferedMime(announced->mimes, announced->own, mime, self->ownMark, self->mimeLimit);
}

WaylandClipboard::Offer* WaylandClipboard::FindOffer(wl_proxy* offer) {
    if (selection.offer == offer && offer) {
        return &selection;
    }
    for (Offer& announced : offers) {
        if (announced.offer == offer) {
            return &announced;
        }
    }
    return nullptr;
}

void WaylandClipboard::DropOffer(wl_proxy* offer) {
    if (!offer) {
        return;
    }
    std::erase_if(offers, [offer](const Offer& announced) { return announced.offer == offer; });
    protocol->destroyOffer(offer);
}

void WaylandClipboard::OnSelection(void* data, wl_proxy*, wl_proxy* offer) {
    static_cast<WaylandClipboard*>(data)->Selection(offer);
}

void WaylandClipboard::OnPrimarySelection(void* data, wl_proxy*, wl_proxy* offer) {
    // The primary selection is not the clipboard.
    static_cast<WaylandClipboard*>(data)->DropOffer(offer);
}

void WaylandClipboard::OnFinished(void* data, wl_proxy* device) {
    auto* self = static_cast<WaylandClipboard*>(data);
    self->protocol->destroyDevice(device);
    self->device = nullptr;
}

void WaylandClipboard::Selection(wl_proxy* offer) {
    Offer next;
    if (offer) {
        auto it = std::find_if(offers.begin(), offers.end(), [offer](const Offer& announced) {
            return announced.offer == offer;
        });
        if (it != offers.end()) {
            next = std::move(*it);
            offers.erase(it);
        } else {
            next.offer = offer;
            next.serial = nextSerial++;
        }
    }
    // A newer selection supersedes an offer still being read.
    read.reset();
    UpdateWatch();
    if (selection.offer) {
        protocol->destroyOffer(selection.offer);
    }
    const Offer leaving = selection;
    selection = std::move(next);

    if (!selection.offer) {
        // The owner went away (the compositor clears the selection with it), or cleared it.
        // Nothing the program should hear of: a text it read whole stays on the clipboard.
        if (leaving.serial != 0 && !leaving.own && snapshotSerial == leaving.serial) {
            TakeOver();
        }
        return;
    }
    if (selection.own) {
        if (silentTakeOvers > 0) {
            --silentTakeOvers;
            snapshotSerial = selection.serial;
            return;
        }
        snapshot = x11::ClipboardSnapshot::Own(ownedText);
        snapshotSerial = selection.serial;
        Announce();
        return;
    }
    ++offersSeen;
    StartRead(selection);
}

// ---- Reading an offer, from the event loop ------------------------------------------------------

void WaylandClipboard::StartRead(Offer offer) {
    read = std::make_unique<Read>();
    read->lastProgress = Clock::now();
    UpdateWatch();
    if (x11::Offers(offer.mimes, kSecretHint)) {
        read->step = Step::Secret;
        read->pending = {std::string(kSecretHint)};
    }
    if (AskNext()) {
        Announce();
    }
}

bool WaylandClipboard::AskNext() {
    if (read->pending.empty()) {
        const std::vector<std::string>& mimes = selection.mimes;
        switch (read->step) {
            case Step::Secret:
                // A file manager's list wins over the text it offers beside it.
                read->step = Step::Files;
                read->pending = x11::OfferedOf(mimes, x11::kFileListTargets);
                if (!read->pending.empty()) {
                    break;
                }
                [[fallthrough]];
            case Step::Files:
                if (read->result.files) {
                    return Finish();
                }
                read->step = Step::Text;
                read->pending = x11::OfferedOf(mimes, x11::kTextTargets);
                if (!read->pending.empty()) {
                    break;
                }
                return Finish();
            case Step::Text:
                return Finish();
        }
    }
    std::string mime = std::move(read->pending.front());
    read->pending.erase(read->pending.begin());
    Ask(mime);
    return false;
}

void WaylandClipboard::Ask(const std::string& mime) {
    read->mime = mime;
    read->data.Clear();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        read->fd = -1;
        return;  // nothing comes: the stall watch gives the owner up
    }
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    protocol->receive(selection.offer, mime.c_str(), ends[1]);
    ::close(ends[1]);
    wl.Flush();
    read->fd = ends[0];
    read->notifier.reset(new QSocketNotifier(ends[0], QSocketNotifier::Read));
    QObject::connect(read->notifier.get(), &QSocketNotifier::activated, owner.get(),
                     [this] { OnReadable(); });
}

void WaylandClipboard::OnReadable() {
    if (!read || read->fd < 0) {
        return;
    }
    // A fast owner is read a few megabytes at a time, so the loop runs on in between.
    const PipeTurn turn = ReadPipeTurn(read->fd, read->data, sizeLimit, kReadTurnBytes, kReadPiece);
    if (turn.taken > 0) {
        read->lastProgress = Clock::now();
    }
    switch (turn.end) {
        case PipeTurn::End::Waiting:
            return;
        case PipeTurn::End::TooBig:
            // Past the limit nothing more is taken, and the pipe is closed on the owner.
            if (TooBig(turn.seen)) {
                Announce();
            }
            return;
        case PipeTurn::End::Closed:
            OnEndOfData();
            return;
    }
}

void WaylandClipboard::OnEndOfData() {
    read->notifier.reset();
    CloseFd(read->fd);
    read->lastProgress = Clock::now();
    // An owner that went away midway closes its end as it goes; the compositor tells of its
    // leaving on the connection. A round trip lets that news come first, so that half a
    // text is not taken for the whole.
    static const wl_callback_listener listener = {[](void* data, wl_callback* callback, uint32_t) {
        auto* self = static_cast<WaylandClipboard*>(data);
        wl_callback_destroy(callback);
        if (!self->read || self->read->sync != callback) {
            return;
        }
        self->read->sync = nullptr;
        if (self->Answered()) {
            self->Announce();
        }
    }};
    read->sync = wl_display_sync(wl.Display());
    wl_callback_add_listener(read->sync, &listener, this);
    wl.Flush();
}

bool WaylandClipboard::Answered() {
    read->lastProgress = Clock::now();
    switch (read->step) {
        case Step::Secret: {
            std::string_view hint = read->data.View();
            while (!hint.empty() && (hint.back() == '\0' || hint.back() == '\n')) {
                hint.remove_suffix(1);
            }
            if (hint == kSecret) {
                // Not read, not kept, not announced: as far as the program knows the
                // clipboard still holds what it held before.
                read.reset();
                UpdateWatch();
                return false;
            }
            read->pending.clear();
            return AskNext();
        }
        case Step::Files:
            read->result.files = x11::DecodeUriList(read->data.View());
            read->pending.clear();
            return AskNext();
        case Step::Text: {
            if (read->mime == "STRING") {
                read->result.text = SharedText::Utf8(x11::Latin1ToUtf8(read->data.View()));
                return Finish();
            }
            if (read->mime == "COMPOUND_TEXT") {
                std::optional<std::string> utf8 = x11::CompoundTextToUtf8(read->data.View());
                if (!utf8) {
                    return AskNext();  // not decodable: the next text type, if any
                }
                read->result.text = SharedText::Utf8(std::move(*utf8));
                return Finish();
            }
            // The bytes as sent, zero bytes included: the buffer the text was read into is
            // the one the program keeps.
            auto data = std::make_shared<const ClipText>(std::move(read->data));
            const std::string_view bytes = data->View();
            read->result.text = SharedText::Utf8(std::move(data), bytes);
            return Finish();
        }
    }
    return false;
}

bool WaylandClipboard::TooBig(size_t seen) {
    read->notifier.reset();
    CloseFd(read->fd);
    read->data = ClipText();
    read->lastProgress = Clock::now();
    if (read->step != Step::Text) {
        // A secret hint or a file list of that size is nonsense: taken as refused.
        return AskNext();
    }
    read->result.tooBig = std::max(seen, kLargestText + 1);
    return Finish();
}

bool WaylandClipboard::Finish() {
    read->result.ListFormats(selection.mimes);
    snapshot = std::move(read->result);
    snapshotSerial = selection.serial;
    read.reset();
    UpdateWatch();
    return true;
}

void WaylandClipboard::GiveUp() {
    x11::ClipboardSnapshot failed;
    failed.failed = true;
    snapshot = std::move(failed);
    snapshotSerial = selection.serial;
    read.reset();
    UpdateWatch();
    Announce();
}

void WaylandClipboard::CheckStall() {
    if (read && Clock::now() - read->lastProgress >= stallLimit) {
        GiveUp();
    }
    const auto now = Clock::now();
    std::erase_if(transfers, [now](const std::unique_ptr<Transfer>& transfer) {
        return now - transfer->lastActivity > kTransferIdleLimit;
    });
    UpdateWatch();
}

void WaylandClipboard::UpdateWatch() {
    // Runs while an owner or a program pasting may stop answering, and only then.
    const bool needed = read != nullptr || !transfers.empty();
    if (needed && !stallWatch->isActive()) {
        stallWatch->start();
    } else if (!needed && stallWatch->isActive()) {
        stallWatch->stop();
    }
}

void WaylandClipboard::Announce() {
    if (announce) {
        announce();
    }
}

// ---- The program's own selection ------------------------------------------------------------

void WaylandClipboard::SetOwnSelection(std::optional<SharedText> text) {
    if (!device) {
        return;
    }
    static const DataControlSourceListener listener = {&WaylandClipboard::OnSend,
                                                       &WaylandClipboard::OnCancelled};
    wl_proxy* made = protocol->createSource(wl.DataControl());
    Listen(made, listener, this);
    if (text) {
        for (const std::string_view type : kOwnTextTypes) {
            protocol->offer(made, std::string(type).c_str());
        }
    }
    // The mark by which the program knows its own selection when it comes back.
    protocol->offer(made, ownMark.c_str());
    protocol->setSelection(device, made);
    // The one replaced, if any, is cancelled by the compositor.
    source = made;
    ownedText = std::move(text);
    wl.Flush();
}

void WaylandClipboard::OnCancelled(void* data, wl_proxy* cancelled) {
    auto* self = static_cast<WaylandClipboard*>(data);
    if (self->source == cancelled) {
        self->source = nullptr;
        self->ownedText.reset();
    }
    self->protocol->destroySource(cancelled);
}

void WaylandClipboard::OnSend(void* data, wl_proxy* sending, const char* mime, int32_t fd) {
    auto* self = static_cast<WaylandClipboard*>(data);
    if (sending != self->source) {
        ::close(fd);
        return;
    }
    self->Serve(mime, fd);
}

void WaylandClipboard::Serve(const std::string& mime, int fd) {
    const bool text = std::find(std::begin(kOwnTextTypes), std::end(kOwnTextTypes), mime) !=
                      std::end(kOwnTextTypes);
    if (!ownedText || !text) {
        ::close(fd);
        return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->fd = fd;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The text itself is shared with the transfers, not copied for each paste.
    if (mime == "STRING") {
        auto latin1 =
            std::make_shared<const std::string>(x11::Utf8ToLatin1(ownedText->Utf8Bytes()));
        transfer->bytes = *latin1;
        transfer->keep = std::move(latin1);
    } else {
        auto text = std::make_shared<const SharedText>(*ownedText);
        transfer->bytes = text->Utf8Bytes();
        transfer->keep = std::move(text);
    }
    transfer->lastActivity = Clock::now();
    Transfer* raw = transfer.get();
    transfers.push_back(std::move(transfer));
    ContinueTransfer(*raw);
}

void WaylandClipboard::ContinueTransfer(Transfer& transfer) {
    const std::string_view bytes = transfer.bytes;
    while (transfer.offset < bytes.size()) {
        const ssize_t written =
            ::write(transfer.fd, bytes.data() + transfer.offset, bytes.size() - transfer.offset);
        if (written > 0) {
            transfer.offset += static_cast<size_t>(written);
            transfer.lastActivity = Clock::now();
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno == EAGAIN) {
            // The pipe is full: the rest goes when the other program has read some.
            if (!transfer.notifier) {
                transfer.notifier.reset(new QSocketNotifier(transfer.fd, QSocketNotifier::Write));
                Transfer* raw = &transfer;
                QObject::connect(transfer.notifier.get(), &QSocketNotifier::activated, owner.get(),
                                 [this, raw] { ContinueTransfer(*raw); });
            }
            // Given up when the other program stops reading.
            UpdateWatch();
            return;
        }
        break;  // the other program closed its end
    }
    std::erase_if(transfers,
                  [&transfer](const std::unique_ptr<Transfer>& t) { return t.get() == &transfer; });
    UpdateWatch();
}

void WaylandClipboard::TakeOver() {
    // Only a text read whole from the owner that left: not a file list, not a secret (never
    // read), not an offer given up.
    if (snapshot.failed || !snapshot.text || snapshot.files) {
        return;
    }
    ++silentTakeOvers;
    SetOwnSelection(snapshot.text);
}

}  // namespace kestrio::wayland
