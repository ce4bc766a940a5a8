// The texts the tray balloon and the popup menu show for an entry: pure rules, kept apart
// from the controller so that they can be checked on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrio {

// How many characters of an entry's text a menu label shows.
inline constexpr size_t kMenuTextChars = 32;
// The balloon's text field holds 255 characters and its terminator.
inline constexpr size_t kBalloonTextChars = 255;

// The first `count` 16-bit characters of `text`, one fewer when the cut would leave the
// first half of a surrogate pair at the end.
std::u16string CutText(std::u16string_view text, size_t count);

// A label made fit for one menu line: "\n" becomes "|", "\r" goes, "\t" becomes four spaces.
std::u16string CleanMenuLabel(std::u16string_view label);

// "%02d [%s] " and the first 32 characters of the text, cleaned. `time` is the capture
// time as "%H:%M"; nothing leaves the brackets empty.
std::u16string HistoryMenuLabel(int32_t serial, const std::optional<std::u16string>& time,
                                std::u16string_view text);

// "%02d: " and the first 32 characters of the text, cleaned.
std::u16string TemplateMenuLabel(int32_t index, std::u16string_view text);

// "%02d [%s]": a history entry in the balloon.
std::u16string HistoryBalloonText(int32_t serial, const std::optional<std::u16string>& time);

// "%c%02d": a template entry in the balloon, the group's letter from " RGB" (group 1..3)
// and its index.
std::u16string TemplateBalloonText(int32_t group, int32_t index);

// The balloon while a notice, not an entry, is displayed.
inline constexpr std::u16string_view kNotTextBalloon = u"not TEXT";

}  // namespace kestrio
