// COMPOUND_TEXT, the X selection's ISO 2022 text: decoded by Xlib's own converter, which
// knows its character sets and escape sequences.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrio::x11 {

// The UTF-8 form of a COMPOUND_TEXT value, zero bytes included; nothing when any of it does
// not convert (an unknown character set, a broken escape sequence, no X display or no UTF-8
// locale to convert with): a text half converted is not the text that was copied.
std::optional<std::string> CompoundTextToUtf8(std::string_view bytes);

}  // namespace kestrio::x11
