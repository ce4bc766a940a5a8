/*
 * Builds, cuts, compares and prints texts that are a pointer and a length into a reference-counted
 * buffer. An empty text has one form, with no owner, no data and the utf8 flag clear, and the code
 * below keeps to it. Two texts of one encoding are compared as raw memory, while a mixed pair is
 * decoded unit by unit through UnitReader. The utf8 flag decides what data points to, so the
 * accessors test it before they cast.
 */
#include "shell/SharedText.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <utility>

#include "shell/Text.h"

namespace kestrio {

namespace {

// Reads a text's 16-bit characters one at a time, decoding UTF-8 as it goes.
class UnitReader {
public:
    // An empty text takes the UTF-16 path, where its view is empty too and Next ends at once.
    // isUtf8 is computed from utf8, so utf8 must stay declared before it.
    explicit UnitReader(const SharedText& text)
        : utf8(text.Utf8Bytes()), utf16(text.Utf16Units()), isUtf8(!utf8.empty()) {}
    explicit UnitReader(std::u16string_view units) : utf16(units) {}

    // The next character, or false at the end.
    bool Next(char16_t& unit) {
        if (!isUtf8) {
            if (at >= utf16.size()) {
                return false;
            }
            unit = utf16[at++];
            return true;
        }
        // This comes before the end test: when a pair closes the text, `at` has already reached
        // the size while its low half is still owed.
        if (pendingLow != 0) {
            unit = std::exchange(pendingLow, 0);
            return true;
        }
        if (at >= utf8.size()) {
            return false;
        }
        const auto b = static_cast<unsigned char>(utf8[at]);
        if (b < 0x80) {
            ++at;
            unit = b;
            return true;
        }
        size_t length = 1;
        uint32_t c = DecodeUtf8(utf8, at, length);
        at += length;
        // U+1F600 leaves 0xF600 after the subtraction: its top bits 0x3D give 0xD83D now, its low
        // ten bits 0x200 give 0xDE00 on the next call.
        if (c >= 0x10000) {
            c -= 0x10000;
            unit = static_cast<char16_t>(0xD800 + (c >> 10));
            pendingLow = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            unit = static_cast<char16_t>(c);
        }
        return true;
    }

private:
    std::string_view utf8;
    std::u16string_view utf16;
    bool isUtf8 = false;
    size_t at = 0;
    // Zero means nothing is pending; a real low surrogate is at least 0xDC00.
    char16_t pendingLow = 0;
};

bool SameUnits(UnitReader a, UnitReader b) {
    char16_t x = 0;
    char16_t y = 0;
    for (;;) {
        const bool moreA = a.Next(x);
        const bool moreB = b.Next(y);
        if (moreA != moreB) {
            return false;
        }
        if (!moreA) {
            return true;
        }
        if (x != y) {
            return false;
        }
    }
}

}  // namespace

SharedText::SharedText(std::u16string text) {
    if (text.empty()) {
        return;
    }
    auto kept = std::make_shared<const std::u16string>(std::move(text));
    // The pointer is taken after the move, because a short string keeps its characters inside the
    // object and they change address with it.
    data = kept->data();
    size = kept->size();
    zeroAfter = true;  // std::u16string keeps one after its characters
    owner = std::move(kept);
}

SharedText SharedText::Utf8(std::shared_ptr<const void> owner, std::string_view bytes) {
    SharedText text;
    if (!bytes.empty()) {
        text.owner = std::move(owner);
        text.data = bytes.data();
        text.size = bytes.size();
        text.utf8 = true;
    }
    return text;
}

SharedText SharedText::Utf16(std::shared_ptr<const void> owner, std::u16string_view units) {
    SharedText text;
    if (!units.empty()) {
        text.owner = std::move(owner);
        text.data = units.data();
        text.size = units.size();
    }
    return text;
}

SharedText SharedText::Utf8(std::string bytes) {
    auto kept = std::make_shared<const std::string>(std::move(bytes));
    // The view points into the shared string, which stays where it is when the pointer to it is
    // moved on.
    const std::string_view view(*kept);
    return Utf8(std::move(kept), view);
}

std::string_view SharedText::Utf8Bytes() const {
    return utf8 ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
}

std::u16string_view SharedText::Utf16Units() const {
    return utf8 ? std::u16string_view()
                : std::u16string_view(static_cast<const char16_t*>(data), size);
}

const char16_t* SharedText::Utf16CString() const {
    if (utf8) {
        return nullptr;
    }
    // An empty text has a null data pointer, so a literal stands in for it.
    if (size == 0) {
        return u"";
    }
    // Utf16() leaves zeroAfter false, so a desktop's buffer gives nullptr here until UpToZero has
    // found a zero in it.
    return zeroAfter ? static_cast<const char16_t*>(data) : nullptr;
}

std::u16string SharedText::ToU16() const {
    return utf8 ? FromUtf8(Utf8Bytes()) : std::u16string(Utf16Units());
}

// The cut counts units, not characters, so it can split a surrogate pair: one unit of U+1F600 is
// 0xD83D alone.
std::u16string SharedText::Prefix(size_t units) const {
    if (!utf8) {
        return std::u16string(Utf16Units().substr(0, units));
    }
    std::u16string out;
    UnitReader reader(*this);
    char16_t unit = 0;
    while (out.size() < units && reader.Next(unit)) {
        out.push_back(unit);
    }
    return out;
}

SharedText SharedText::UpToZero() const {
    size_t end = size;
    if (utf8) {
        // In UTF-8 a zero byte occurs only as the zero character, so a byte search is enough. The
        // utf8 flag is set only on non-empty texts, so data is not null here.
        if (const void* zero = std::memchr(data, 0, size)) {
            end = static_cast<size_t>(static_cast<const char*>(zero) -
                                      static_cast<const char*>(data));
        }
    } else {
        // find gives npos when there is no zero, and min turns that into the full size.
        end = std::min(size, Utf16Units().find(u'\0'));
    }
    SharedText cut = *this;
    // The zero that was found stays in the buffer just past the cut. Without one, the copy keeps
    // the flag it had.
    if (end < size) {
        cut.size = end;
        cut.zeroAfter = true;
    }
    // Dropping the owner lets go of a buffer that an empty text has no use for.
    if (end == 0) {
        cut = SharedText();
    }
    return cut;
}

// Compares owners, not ranges: a text cut by UpToZero still shares with the whole one, and two
// empty texts do not share.
bool SharedText::SharesBufferWith(const SharedText& other) const {
    return owner != nullptr && owner == other.owner;
}

bool operator==(const SharedText& a, const SharedText& b) {
    if (a.data == b.data && a.size == b.size && a.utf8 == b.utf8) {
        return true;
    }
    if (a.utf8 == b.utf8) {
        const size_t bytes = a.ByteSize();
        // The test for zero bytes keeps null pointers away from memcmp.
        if (bytes == b.ByteSize() && (bytes == 0 || std::memcmp(a.data, b.data, bytes) == 0)) {
            return true;
        }
        // Different bytes are different texts: the decoding is one to one (shell/Text.h).
        return false;
    }
    return SameUnits(UnitReader(a), UnitReader(b));
}

bool operator==(const SharedText& a, std::u16string_view b) {
    if (!a.utf8) {
        return a.Utf16Units() == b;
    }
    // A byte reads as at most one 16-bit unit (an invalid byte as one escaped unit), and at
    // least every four bytes read as one: a length outside these bounds settles the question
    // without reading.
    if (b.size() > a.size || b.size() < a.size / 4) {
        return false;
    }
    return SameUnits(UnitReader(a), UnitReader(b));
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    if (text.utf8) {
        return out << text.Utf8Bytes();
    }
    return out << ToUtf8(text.Utf16Units());
}

}  // namespace kestrio
