// The text conversions between the desktops' bytes and the program's 16-bit text: UTF-8 of
// any bytes (invalid ones escaped as U+DC80..U+DCFF and given back unchanged), UTF-16 with
// unpaired surrogates, Latin-1 (the STRING target), and the comparisons of shared texts.
// Each is checked against a plain reference written here, not only for crashes.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "shell/SharedText.h"
#include "shell/Text.h"
#include "x11/ClipboardFormats.h"

using namespace kestrio;
using kestrio::fuzz::Check;

namespace {

// The character a strict UTF-8 sequence at `at` stands for (shortest form, no surrogates,
// at most U+10FFFF), with its length; nothing when no valid sequence starts there.
std::optional<uint32_t> ValidAt(std::string_view bytes, size_t at, size_t& length) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) {
        length = 1;
        return b0;
    }
    size_t n = 0;
    uint32_t c = 0;
    uint32_t least = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, c = b0 & 0x1F, least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, c = b0 & 0x0F, least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, c = b0 & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + n > bytes.size()) {
        return std::nullopt;
    }
    for (size_t k = 1; k < n; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        c = (c << 6) | (byte(k) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return std::nullopt;
    }
    length = n;
    return c;
}

// Decoding as designed: valid sequences as their characters, every other byte escaped.
std::u16string ReferenceDecode(std::string_view bytes, bool& valid) {
    std::u16string out;
    valid = true;
    for (size_t i = 0; i < bytes.size();) {
        size_t length = 1;
        if (const auto c = ValidAt(bytes, i, length)) {
            if (*c >= 0x10000) {
                out += static_cast<char16_t>(0xD800 + ((*c - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((*c - 0x10000) & 0x3FF));
            } else {
                out += static_cast<char16_t>(*c);
            }
        } else {
            valid = false;
            out += static_cast<char16_t>(0xDC00 | static_cast<unsigned char>(bytes[i]));
        }
        i += length;
    }
    return out;
}

bool IsSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Whether a 16-bit text has a surrogate that is not half of a pair.
bool HasLoneSurrogate(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
        } else if (IsSurrogate(text[i])) {
            return true;
        }
    }
    return false;
}

void CheckUtf8(std::string_view bytes) {
    bool valid = false;
    const std::u16string decoded = FromUtf8(bytes);
    Check(decoded == ReferenceDecode(bytes, valid));
    // Lossless for any bytes, and one to one: only invalid bytes give lone surrogates.
    Check(ToUtf8(decoded) == bytes);
    Check(HasLoneSurrogate(decoded) == !valid);
    // Piece by piece as whole.
    std::u16string pieces;
    for (size_t i = 0; i < bytes.size();) {
        size_t length = 0;
        const uint32_t c = DecodeUtf8(bytes, i, length);
        Check(length >= 1 && i + length <= bytes.size());
        if (c >= 0x10000) {
            pieces += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            pieces += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            pieces += static_cast<char16_t>(c);
        }
        i += length;
    }
    Check(pieces == decoded);
}

// A 16-bit text as a desktop's UTF-16 may carry it, pairs and lone halves included.
void CheckUtf16(std::u16string_view units) {
    const std::string utf8 = ToUtf8(units);
    Check(ToUtf8(FromUtf8(utf8)) == utf8);
    if (!HasLoneSurrogate(units)) {
        Check(FromUtf8(utf8) == units);
    }
    // A lone surrogate other than an escaped byte keeps its own three-byte form.
    size_t expected = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            expected += 4;
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            expected += 1;
        } else {
            expected += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    }
    Check(utf8.size() == expected);
    // A shared text keeps the units as given; equal to a UTF-8 text exactly when that text
    // decodes to the same units.
    const SharedText wide(std::u16string{units});
    Check(wide.ToU16() == units);
    Check((wide == SharedText::Utf8(utf8)) == (FromUtf8(utf8) == units));
}

void CheckSharedText(std::string_view a, std::string_view b) {
    const SharedText ta = SharedText::Utf8(std::string(a));
    const SharedText tb = SharedText::Utf8(std::string(b));
    // Texts compare as the bytes copied.
    Check((ta == tb) == (a == b));
    Check(ta == SharedText(FromUtf8(a)));
    Check(ta.ToU16() == FromUtf8(a));
    const std::u16string whole = FromUtf8(a);
    for (const size_t units : {size_t{0}, size_t{1}, whole.size() / 2, whole.size() + 1}) {
        Check(ta.Prefix(units) == whole.substr(0, units));
    }
    Check(ta.UpToZero() == SharedText::Utf8(std::string(a.substr(0, a.find('\0')))));
}

void CheckLatin1(std::string_view bytes) {
    const std::string utf8 = x11::Latin1ToUtf8(bytes);
    bool valid = false;
    ReferenceDecode(utf8, valid);
    Check(valid);
    Check(x11::Utf8ToLatin1(utf8) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckUtf8(bytes);
    CheckLatin1(bytes);
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    CheckUtf16(units);
    // Two texts that differ, most often by little: the input and the input with one byte
    // changed or dropped, as the first byte says.
    if (size > 1) {
        std::string other(bytes.substr(1));
        const size_t at = data[0] % other.size();
        if (data[0] & 0x80) {
            other.erase(at, 1);
        } else {
            other[at] = static_cast<char>(other[at] ^ data[0]);
        }
        CheckSharedText(bytes.substr(1), other);
    }
    CheckSharedText(bytes, bytes);
    return 0;
}
