// COMPOUND_TEXT as an owner of the X selection may offer it, decoded by Xlib's converter (which
// needs an X display: scripts/fuzz.sh gives it one). Any bytes either decode whole to valid
// UTF-8 (zero bytes kept) or not at all; text in the default character sets (ASCII and the
// right half of Latin-1) decodes as Latin-1; and text switched to Cyrillic (ISO 8859-5) and
// back decodes to the characters of that set.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "shell/Text.h"
#include "x11/ClipboardFormats.h"
#include "x11/CompoundText.h"

using namespace kestrio;
using kestrio::fuzz::Check;
using namespace kestrio::x11;

namespace {

bool ValidUtf8(std::string_view bytes) {
    for (const char16_t c : FromUtf8(bytes)) {
        if (c >= 0xDC80 && c <= 0xDCFF) {
            return false;  // an escaped byte: not UTF-8
        }
    }
    return true;
}

// What ISO 8859-5 puts at a byte of its right half.
char16_t Cyrillic(uint8_t byte) {
    switch (byte) {
        case 0xA0:
            return 0x00A0;
        case 0xAD:
            return 0x00AD;
        case 0xF0:
            return 0x2116;
        case 0xFD:
            return 0x00A7;
        default:
            return static_cast<char16_t>(0x0360 + byte);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The converter writes UTF-8 only in a UTF-8 locale, as the program runs in.
    std::setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const std::optional<std::string> decoded = CompoundTextToUtf8(bytes)) {
        Check(ValidUtf8(*decoded));
    }

    // The same bytes kept to the default sets (tabs, new lines and zeros allowed).
    std::string plain;
    std::u16string cyrillic;
    std::string switched = "\x1B-L";
    for (const uint8_t byte : std::string_view(bytes)) {
        const uint8_t printable = byte == 0 || byte == '\t' || byte == '\n' ||
                                          (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0
                                      ? byte
                                      : static_cast<uint8_t>(byte | 0xA0);
        plain += static_cast<char>(printable);
        const auto high = static_cast<uint8_t>(byte | 0xA0);
        switched += static_cast<char>(high);
        cyrillic += Cyrillic(high);
    }
    switched += "\x1B-A";
    const std::optional<std::string> latin1 = CompoundTextToUtf8(plain);
    Check(latin1 && *latin1 == Latin1ToUtf8(plain));
    const std::optional<std::string> russian = CompoundTextToUtf8(switched);
    Check(russian && *russian == ToUtf8(cyrillic));
    return 0;
}
