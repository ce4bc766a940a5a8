// What each property read brings while the answer to a selection request comes in: the
// answer whole in one property, or, after an INCR announcement, pieces that the owner puts
// into the property each time the program deletes it, until an empty piece ends them.
// Apart from the connection, so that any replies an owner can cause are easy to try.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <string_view>

#include "shell/SharedText.h"

namespace kestrio::x11 {

// A property as read: its type, its value in bytes whatever its format, and how many bytes
// were left unread after them.
struct PropertyValue {
    xcb_atom_t type = XCB_NONE;
    std::string_view bytes;
    size_t bytesAfter = 0;
};

struct ReplyMeaning {
    enum class Kind {
        Refused,    // no property to read: the owner did not answer after all
        TooBig,     // more than the program takes; `size`: the bytes seen
        Whole,      // the answer itself, the property's value
        Announced,  // an incremental transfer begins; `size`: the least it brings (0: unknown)
        Piece,      // the next piece of the transfer, the property's value
        End,        // the empty piece that ends the transfer
        Nothing,    // a piece that could not be read: the next one may still come
    };
    Kind kind;
    size_t size = 0;
};

// `answer`: the property the owner's notice named, else a piece of an incremental transfer;
// `value`: nullptr when reading the property failed; `have`: the bytes of the transfer taken
// so far; `incr`: the INCR atom. An answer of more than `limit` bytes is too big, in one
// property or in pieces alike.
ReplyMeaning MeaningOfReply(bool answer, const PropertyValue* value, xcb_atom_t incr, size_t have,
                            size_t limit = kLargestText);

}  // namespace kestrio::x11
