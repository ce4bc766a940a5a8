// Lossless conversions between the program's 16-bit text and UTF-8, and printf- and
// strftime-style formatting.
#pragma once

#include <cstdarg>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "shell/FormatCheck.h"

namespace kestrio {

std::string ToUtf8(std::u16string_view text);
// Invalid sequences become U+FFFD.
std::u16string FromUtf8(std::string_view bytes);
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
