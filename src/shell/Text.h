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

std::string ToUtf8(std::u16string_view text);
// Invalid sequences become U+FFFD.
std::u16string FromUtf8(std::string_view bytes);

// The character whose UTF-8 form starts at `bytes[at]`, and in `length` how many bytes it
// takes; an invalid sequence is U+FFFD of one byte. Every reader of UTF-8 decodes with this,
// so a text reads the same whether it is converted whole or a piece at a time.
inline uint32_t DecodeUtf8(std::string_view bytes, size_t at, size_t& length) {
    const auto b0 = static_cast<unsigned char>(bytes[at]);
    length = 1;
    if (b0 < 0x80) {
        return b0;
    }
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
        length = 3;
        return (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) ? 0xFFFD : c;
    }
    if (b0 >= 0xF0 && b0 < 0xF5 && continuation(1) && continuation(2) && continuation(3)) {
        const uint32_t c = ((b0 & 0x07u) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
        length = 4;
        return (c < 0x10000 || c > 0x10FFFF) ? 0xFFFD : c;
    }
    return 0xFFFD;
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
