// The replies an owner of the X selection can cause while the program reads its answer: a
// property of any type and format, bigger than asked for or not, the INCR announcement with
// any size, pieces of any length, reads that fail, and the empty piece that ends a transfer.
// Each reply is taken as the X11 clipboard takes it, into the buffer it keeps a text in. It
// checks that an answer of more than the limit is never taken (in one property or in pieces),
// that one within it is taken exactly, and that the buffer holds what was appended, ends in a
// zero, and survives growing by large steps.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "x11/SelectionReply.h"
#include "x11/X11Clipboard.h"

using namespace kestrio;
using kestrio::fuzz::Check;
using namespace kestrio::x11;

namespace {

constexpr xcb_atom_t kIncr = 300;
constexpr xcb_atom_t kTypes[] = {kIncr, 301 /* UTF8_STRING */, XCB_ATOM_STRING, XCB_ATOM_ATOM};

class Input {
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool Empty() const { return at >= size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string_view Bytes(size_t wanted) {
        const size_t n = std::min(wanted, size - at);
        const std::string_view bytes(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return bytes;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

void ClipTextHolds(const ClipText& text, const std::string& expected) {
    Check(text.View() == expected);
    Check(text.Size() == expected.size());
    Check(text.CStr()[text.Size()] == '\0');
    Check(std::memcmp(text.CStr(), expected.data(), expected.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    // A small limit, or one of megabytes, where the buffer takes pages of its own.
    const uint8_t scale = in.Byte();
    const size_t limit = scale & 0x80 ? size_t{scale & 0x7Fu} << 16 : size_t{scale} * 16;

    bool answer = true;  // the first reply is the answer; after INCR, pieces
    ClipText buffer;
    std::string expected;
    size_t announced = 0;
    while (!in.Empty()) {
        const uint8_t control = in.Byte();
        const size_t length = in.Byte();
        const xcb_atom_t type = kTypes[control & 3];
        const bool failed = (control & 0x1C) == 0x1C;
        // A piece may come many times over, for sizes far beyond the input's.
        const size_t repeats = control & 0x80 ? size_t{1} << (in.Byte() & 7) : 1;
        PropertyValue value{type, in.Bytes(length), control & 0x40 ? size_t{in.Byte()} + 1 : 0};
        std::string incrSize;
        if (type == kIncr && control & 0x20) {
            // An announcement of the size given, in the client's byte order as xcb gives it.
            const uint32_t high = in.Byte();
            const uint32_t size = (high << 8 | in.Byte()) * (scale & 0x80 ? 256 : 1);
            incrSize.assign(reinterpret_cast<const char*>(&size), sizeof size);
            value.bytes = incrSize;
        }
        for (size_t r = 0; r < repeats; ++r) {
            const ReplyMeaning meaning =
                MeaningOfReply(answer, failed ? nullptr : &value, kIncr, buffer.Size(), limit);
            const size_t offered = (answer ? 0 : expected.size()) + value.bytes.size();
            switch (meaning.kind) {
                case ReplyMeaning::Kind::Refused:
                    Check(answer && failed);
                    return 0;
                case ReplyMeaning::Kind::TooBig:
                    Check(!failed);
                    Check(value.bytesAfter > 0 || offered > limit || (answer && type == kIncr));
                    Check(meaning.size > limit || value.bytesAfter > 0);
                    if (answer && type == kIncr && value.bytesAfter == 0) {
                        uint32_t size = 0;
                        std::memcpy(&size, value.bytes.data(), sizeof size);
                        Check(value.bytes.size() >= 4 && size > limit && meaning.size == size);
                    } else {
                        Check(meaning.size == offered + value.bytesAfter);
                    }
                    return 0;
                case ReplyMeaning::Kind::Whole:
                    Check(answer && !failed && type != kIncr && value.bytesAfter == 0);
                    Check(value.bytes.size() <= limit);
                    return 0;
                case ReplyMeaning::Kind::Announced:
                    Check(answer && !failed && type == kIncr && value.bytesAfter == 0);
                    Check(meaning.size <= limit);
                    if (value.bytes.size() < 4) {
                        Check(meaning.size == 0);
                    }
                    answer = false;
                    announced = meaning.size;
                    buffer.Reserve(announced);
                    ClipTextHolds(buffer, expected);
                    break;
                case ReplyMeaning::Kind::Piece:
                    Check(!answer && !failed && !value.bytes.empty() && value.bytesAfter == 0);
                    Check(offered <= limit);
                    buffer.Append(value.bytes);
                    expected += value.bytes;
                    ClipTextHolds(buffer, expected);
                    break;
                case ReplyMeaning::Kind::End: {
                    Check(!answer && !failed && value.bytes.empty() && value.bytesAfter == 0);
                    Check(expected.size() <= limit);
                    // The buffer becomes the text, shared, as the clipboard keeps it.
                    auto kept = std::make_shared<const ClipText>(std::move(buffer));
                    ClipTextHolds(*kept, expected);
                    Check(buffer.Size() == 0);
                    ClipText moved(expected);
                    moved.TrimZeros();
                    const size_t end = expected.find_last_not_of('\0');
                    ClipTextHolds(moved,
                                  expected.substr(0, end == std::string::npos ? 0 : end + 1));
                    return 0;
                }
                case ReplyMeaning::Kind::Nothing:
                    Check(!answer && failed);
                    break;
            }
        }
    }
    return 0;
}
