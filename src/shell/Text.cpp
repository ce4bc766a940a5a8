/*
 * Converts text between UTF-8 and 16-bit units and expands printf and strftime patterns. FromUtf8
 * takes both the character and the step to the next one from DecodeUtf8, and ToUtf8 undoes it byte
 * for byte. The 16-bit formatters first build 8-bit text and then pass it through FromUtf8.
 */
#include "shell/Text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kestrio {

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // Pairs are joined before the escape test, since a low half may lie in the escaped range.
        // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsEscapedByte(c)) {
            // U+DCFF goes out as the single byte 0xFF, skipping the three-byte form below.
            out += static_cast<char>(c & 0xFF);
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view bytes) {
    // Never more 16-bit units than bytes: the text is written in place, then cut to size.
    std::u16string out(bytes.size(), u'\0');
    size_t o = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t length = 1;
        uint32_t c = DecodeUtf8(bytes, i, length);
        if (c >= 0x10000) {
            c -= 0x10000;
            out[o++] = static_cast<char16_t>(0xD800 + (c >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out[o++] = static_cast<char16_t>(c);
        }
        i += length;
    }
    out.resize(o);
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string FormatV(const char* format, va_list args) {
    va_list copy;
    // Measuring uses up a va_list, so it runs on a copy and args stays fresh for the second call.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length is a formatting error; it gives the same empty string as an empty result.
    if (length <= 0) {
        return {};
    }
    // The extra byte holds the terminating zero, which the returned string leaves out.
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

std::u16string Format16(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    return FromUtf8(text);
}

std::optional<std::u16string> FormatTime(const std::tm& time, const char* pattern) {
    char buffer[128];
    const size_t length = std::strftime(buffer, sizeof buffer, pattern, &time);
    // strftime returns 0 both for an empty result and for one that does not fit, so only an empty
    // pattern counts as a valid empty text.
    if (length == 0 && pattern[0] != '\0') {
        return std::nullopt;
    }
    return FromUtf8(std::string_view(buffer, length));
}

}  // namespace kestrio
