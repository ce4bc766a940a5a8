// Another program's offer as the Wayland clipboard reads it: the MIME types it lists (repeats,
// floods, the program's own mark, any bytes in a name), what the program then asks for, and
// the data through a real pipe that the owner fills in pieces of any size and may close at
// any moment. Checks the list kept, the types asked for, and that the data read is exactly
// what was written (or refused as too big exactly when it is), however the reads fall.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ClipboardFormats.h"
#include "ClipboardService.h"
#include "FuzzCheck.h"
#include "shell/WinConst.h"
#include "wayland/OfferRead.h"

using namespace kestrio;
using kestrio::fuzz::Check;
using namespace kestrio::wayland;

namespace {

constexpr std::string_view kOwnMark = "application/x-kestrio-own;pid=1";

// The names of the offer, one a line; a line "!" stands for the program's own mark.
void CheckMimes(std::string_view list, size_t limit) {
    std::vector<std::string> mimes;
    bool own = false;
    std::vector<std::string> distinct;
    bool marked = false;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = std::min(list.find('\n', start), list.size());
        std::string_view name = list.substr(start, end - start);
        start = end + 1;
        if (name == "!") {
            name = kOwnMark;
        }
        AddOfferedMime(mimes, own, name, kOwnMark, limit);
        if (name == kOwnMark) {
            marked = true;
        } else if (std::find(distinct.begin(), distinct.end(), name) == distinct.end()) {
            distinct.emplace_back(name);
        }
    }
    Check(own == marked);
    // The first `limit` distinct types, in the order listed.
    distinct.resize(std::min(distinct.size(), limit));
    Check(mimes == distinct);

    // What is asked for: offered types only, in the program's order of preference.
    for (const auto wanted : {std::span<const std::string_view>(x11::kFileListTargets),
                              std::span<const std::string_view>(x11::kTextTargets)}) {
        const std::vector<std::string> asked = x11::OfferedOf(mimes, wanted);
        auto next = wanted.begin();
        for (const std::string& type : asked) {
            Check(x11::Offers(mimes, type));
            next = std::find(next, wanted.end(), type);
            Check(next != wanted.end());
            ++next;
        }
    }
    // The formats listed: each once.
    x11::ClipboardSnapshot snapshot;
    snapshot.text = SharedText::Utf8(std::string("x"));
    snapshot.ListFormats(mimes);
    std::vector<uint32_t> formats = snapshot.formats;
    Check(formats.size() >= 2 && formats[0] == Cf::Text && formats[1] == Cf::UnicodeText);
    std::sort(formats.begin(), formats.end());
    Check(std::adjacent_find(formats.begin(), formats.end()) == formats.end());
}

// The owner writes `data` in pieces, the program reads in turns, until the owner closes or
// the reading ends.
void CheckPipe(const uint8_t* script, size_t scriptSize, std::string_view data, size_t limit) {
    int ends[2];
    Check(pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0);
    x11::ClipText read;
    std::string written;
    bool closed = false;
    size_t at = 0;
    size_t step = 0;
    for (;;) {
        const uint8_t s = step < scriptSize ? script[step] : 0xFF;
        ++step;
        // The owner's move: a piece (possibly many times over), or closing early.
        if (!closed) {
            if (s == 0 || at >= data.size() || step > scriptSize) {
                ::close(ends[1]);
                closed = true;
            } else {
                const size_t piece = std::min<size_t>(s & 0x3F, data.size() - at);
                const size_t repeats = s & 0x40 ? 512 : 1;
                for (size_t r = 0; r < repeats; ++r) {
                    const ssize_t put = ::write(ends[1], data.data() + at, piece);
                    if (put <= 0) {
                        break;  // the pipe is full: the reader must take some first
                    }
                    written.append(data.substr(at, static_cast<size_t>(put)));
                }
                at += piece;
            }
        }
        // The program's turn, of a size the script gives.
        const size_t turnBytes = s & 0x80 ? 1 : 1 << 20;
        const size_t pieceBytes = 1 + (s & 0x07) * 37;
        const size_t before = read.Size();
        const PipeTurn turn = ReadPipeTurn(ends[0], read, limit, turnBytes, pieceBytes);
        Check(read.View() == std::string_view(written).substr(0, read.Size()));
        if (turn.end == PipeTurn::End::TooBig) {
            // Refused exactly when more than the limit came, with what was kept untouched.
            Check(written.size() > limit && turn.seen > limit && read.Size() <= limit);
            Check(turn.seen == before + turn.taken && turn.taken >= read.Size() - before);
            break;
        }
        Check(read.Size() == before + turn.taken && read.Size() <= limit);
        if (turn.end == PipeTurn::End::Closed) {
            // Only once the owner has closed, and then with all it wrote.
            Check(closed && read.View() == written);
            break;
        }
        // Waiting: the turn took its share, or the pipe is empty while the owner is there.
        Check(turn.taken <= turnBytes + pieceBytes);
        Check(turnBytes == 1 || (!closed && read.Size() == written.size()));
    }
    ::close(ends[0]);
    if (!closed) {
        ::close(ends[1]);
    }
}

}  // namespace

// The first byte sets the limits; up to the first zero byte the offer's names; then a byte
// of script per step and the data, split in two halves.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const size_t mimeLimit = data[0] & 0x0F;
    const size_t sizeLimit = (data[0] >> 4) * 97;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t zero = std::min(rest.find('\0'), rest.size());
    CheckMimes(rest.substr(0, zero), mimeLimit);
    if (zero >= rest.size()) {
        return 0;
    }
    const std::string_view tail = rest.substr(zero + 1);
    const size_t half = tail.size() / 2;
    CheckPipe(reinterpret_cast<const uint8_t*>(tail.data()), half, tail.substr(half),
              (data[0] & 0xF0) == 0xF0 ? size_t{1} << 30 : sizeLimit);
    return 0;
}
