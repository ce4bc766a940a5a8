#include "SelectionReply.h"

#include <cstdint>
#include <cstring>

namespace kestrio::x11 {

ReplyMeaning MeaningOfReply(bool answer, const PropertyValue* value, xcb_atom_t incr, size_t have,
                            size_t limit) {
    using Kind = ReplyMeaning::Kind;
    if (!value) {
        return {answer ? Kind::Refused : Kind::Nothing};
    }
    const size_t seen = (answer ? 0 : have) + value->bytes.size() + value->bytesAfter;
    if (value->bytesAfter > 0) {
        return {Kind::TooBig, seen};
    }
    if (answer && value->type == incr) {
        // The announced size is a lower bound of what comes; the owner may announce nothing.
        uint32_t size = 0;
        if (value->bytes.size() >= sizeof size) {
            std::memcpy(&size, value->bytes.data(), sizeof size);
        }
        if (size > limit) {
            return {Kind::TooBig, size};
        }
        return {Kind::Announced, size};
    }
    if (seen > limit) {
        // Past the limit nothing more is taken, and the owner is asked for nothing more.
        return {Kind::TooBig, seen};
    }
    if (answer) {
        return {Kind::Whole};
    }
    return {value->bytes.empty() ? Kind::End : Kind::Piece};
}

}  // namespace kestrio::x11
