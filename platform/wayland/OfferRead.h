// What the program reads of another program's clipboard offer on Wayland, apart from the
// connection: the MIME types the offer lists, and its data as it comes through a pipe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "X11Clipboard.h"

namespace kestrio::wayland {

// Takes one MIME type an offer lists: the program's own mark sets `own`; any other type is
// kept once, and no more than `limit` of them (a flood beyond is dropped).
void AddOfferedMime(std::vector<std::string>& mimes, bool& own, std::string_view mime,
                    std::string_view ownMark, size_t limit);

// One turn of reading an offer's pipe (non-blocking): what it brought.
struct PipeTurn {
    enum class End {
        Waiting,  // the pipe is empty for now, or the turn took its share: read on later
        Closed,   // the owner closed its end: the data is whole, as far as the pipe tells
        TooBig,   // more than the limit came: nothing more is taken
    };
    End end = End::Waiting;
    size_t taken = 0;  // bytes read in this turn
    size_t seen = 0;   // for TooBig: the bytes seen in all
};

// Reads what the pipe `fd` has into `data`, at most about `turnBytes` in this turn, in pieces
// of `pieceBytes`; stops at more than `limit` bytes in all, leaving `data` as it was before
// the piece that went past.
PipeTurn ReadPipeTurn(int fd, x11::ClipText& data, size_t limit, size_t turnBytes,
                      size_t pieceBytes);

}  // namespace kestrio::wayland
