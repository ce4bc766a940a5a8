// The core's 16-bit text, the system's wide strings and UTF-8, for the desktop and its files.
#pragma once

#include <string>
#include <string_view>

namespace kestrio::win32 {

// The text of a zero-terminated block of 16-bit characters, read no further than `units`.
std::u16string FromWide(const wchar_t* text, size_t units);
std::wstring ToWide(std::u16string_view text);
// UTF-8 and UTF-16 through the system's converters; invalid input becomes U+FFFD.
std::string Utf8OfWide(const wchar_t* text, size_t units);
std::wstring WideOfUtf8(std::string_view bytes);

// UTF-8 as the program's own lossless conversion reads it (shell/Text.h), with one addition
// for this desktop's texts, whose UTF-16 may hold unpaired surrogates: the three-byte form
// that ToUtf8 writes for one reads back as that surrogate, so that such a text comes back
// from the data file unit for unit. The form of a surrogate that a byte escape stands for
// (U+DC80..U+DCFF), and a high surrogate's form followed by a low one's, which ToUtf8 never
// writes, stay escaped bytes.
std::u16string FromUtf8KeepingSurrogates(std::string_view bytes);

}  // namespace kestrio::win32
