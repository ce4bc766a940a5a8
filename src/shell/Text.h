// Lossless conversions between the program's 16-bit text and UTF-8, and printf-style
// formatting into 16-bit text.
#pragma once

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

}  // namespace kestrio
