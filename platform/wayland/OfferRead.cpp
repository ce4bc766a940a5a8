#include "OfferRead.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ClipboardFormats.h"

namespace kestrio::wayland {

void AddOfferedMime(std::vector<std::string>& mimes, bool& own, std::string_view mime,
                    std::string_view ownMark, size_t limit) {
    if (mime == ownMark) {
        own = true;
    } else if (mimes.size() < limit && std::find(mimes.begin(), mimes.end(), mime) == mimes.end()) {
        mimes.emplace_back(mime);
    }
}

PipeTurn ReadPipeTurn(int fd, x11::ClipText& data, size_t limit, size_t turnBytes,
                      size_t pieceBytes) {
    PipeTurn turn;
    std::vector<char> piece(pieceBytes);
    while (turn.taken < turnBytes) {
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got > 0) {
            const auto bytes = static_cast<size_t>(got);
            turn.taken += bytes;
            if (data.Size() + bytes > limit) {
                turn.end = PipeTurn::End::TooBig;
                turn.seen = data.Size() + bytes;
                return turn;
            }
            data.Append(std::string_view(piece.data(), bytes));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && errno == EAGAIN) {
            return turn;
        }
        turn.end = PipeTurn::End::Closed;
        return turn;
    }
    return turn;
}

}  // namespace kestrio::wayland
