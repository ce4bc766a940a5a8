// Lossless conversions between the program's 16-bit text and UTF-8, and printf- and
// strftime-style formatting.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "shell/FormatCheck.h"

namespace kestrio {

// Any bytes read as UTF-8 come back unchanged from ToUtf8(FromUtf8(bytes)): each byte of an
// invalid sequence stands in the 16-bit text as a lone low surrogate, byte 0xXY as U+DCXY
// (U+DC80..U+DCFF; a byte below 0x80 is always valid). A valid text never decodes to a lone
// surrogate, so the decoding is one to one and two decoded texts are equal exactly when the
// bytes were. On the way out such an escaped byte becomes its byte again; any other lone
// surrogate (from a desktop's UTF-16) keeps its own three-byte form.
inline constexpr char16_t kEscapedByteFirst = 0xDC80;
inline constexpr char16_t kEscapedByteLast = 0xDCFF;
inline bool IsEscapedByte(uint32_t c) {
    return c >= kEscapedByteFirst && c <= kEscapedByteLast;
}

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view bytes);

// The character whose UTF-8 form starts at `bytes[at]`, and in `length` how many bytes it
// takes; a byte that starts no valid sequence is that byte escaped (above), of length 1.
// Every reader of UTF-8 decodes with this, so a text reads the same whether it is converted
// whole or a piece at a time.
inline uint32_t DecodeUtf8(std::string_view bytes, size_t at, size_t& length) {
    const auto b0 = static_cast<unsigned char>(bytes[at]);
    length = 1;
    if (b0 < 0x80) {
        return b0;
    }
    const uint32_t escaped = 0xDC00u | b0;
    auto continuation = [&](size_t k) {
        return at + k < bytes.size() && (static_cast<unsigned char>(bytes[at + k]) & 0xC0) == 0x80;
    };
    auto bits = [&](size_t k) { return static_cast<uint32_t>(bytes[at + k]) & 0x3F; };
    if (b0 >= 0xC2 && b0 < 0xE0 && continuation(1)) {
        length = 2;
        return ((b0 & 0x1Fu) << 6) | bits(1);
    }
    if (b0 >= 0xE0 && b0 < 0xF0 && continuation(1) && continuation(2)) {
        const uint32_t c = ((b0 & 0x0Fu) << 12) | (bits(1) << 6) | bits(2);
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) {
            return escaped;  // overlong, or a surrogate's form: not UTF-8
        }
        length = 3;
        return c;
    }
    if (b0 >= 0xF0 && b0 < 0xF5 && continuation(1) && continuation(2) && continuation(3)) {
        const uint32_t c = ((b0 & 0x07u) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
        if (c < 0x10000 || c > 0x10FFFF) {
            return escaped;
        }
        length = 4;
        return c;
    }
    return escaped;
}
// The value of a hexadecimal digit of either case, or -1.
int HexDigit(char c);
// printf-style formatting of ASCII patterns and numbers into 16-bit text.
std::u16string Format16(const char* format, ...) KESTRIO_PRINTF_FORMAT(1, 2);
// The same into 8-bit text, for functions that take the arguments as a va_list.
std::string FormatV(const char* format, va_list args) KESTRIO_PRINTF_FORMAT(1, 0);
// A broken-down time with strftime's pattern, as 16-bit text; nothing when a pattern gives
// no text or more than 127 bytes.
std::optional<std::u16string> FormatTime(const std::tm& time, const char* pattern);

}  // namespace kestrio
