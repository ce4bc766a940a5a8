// How the X selection's targets meet the program's clipboard formats: which targets carry
// text, how a file list is written, and the numbers other formats are listed under.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio::x11 {

// The text targets, in the order they are asked for: UTF-8 first, as it carries any text
// and is kept byte for byte; COMPOUND_TEXT (decoded by its rules) before STRING, which holds
// Latin-1 only; TEXT, whose answer's type tells its encoding; text/plain, of no stated
// charset, last, kept as its bytes. An answer that does not decode is passed over for the
// next target the owner offers.
inline constexpr std::string_view kTextTargets[] = {
    "UTF8_STRING", "text/plain;charset=utf-8", "COMPOUND_TEXT", "STRING", "TEXT", "text/plain",
};

// The file-list targets, in the order they are asked for.
inline constexpr std::string_view kFileListTargets[] = {"text/uri-list",
                                                        "x-special/gnome-copied-files"};

// Whether an owner offers a target; and of `wanted`, the targets it offers, in that order.
bool Offers(const std::vector<std::string>& offered, std::string_view target);
std::vector<std::string> OfferedOf(const std::vector<std::string>& offered,
                                   std::span<const std::string_view> wanted);

// Whether a target is only part of the selection protocol (TARGETS, TIMESTAMP, ...) and
// carries no data of its own.
bool IsProtocolTarget(std::string_view target);
bool IsTextTarget(std::string_view target);
bool IsFileListTarget(std::string_view target);

// The format number a target is listed under: CF_TEXT for the text targets, CF_HDROP for a
// file list, and for every other name a number in the range the other desktop gives its
// registered formats (0xC000 to 0xFFFF), derived from the name alone so that it stays the
// same from run to run; 0 for protocol targets.
uint32_t FormatNumberOfTarget(std::string_view target);

// The paths of a text/uri-list (or of the list a file manager writes after its "copy" or
// "cut" line): comments skipped, file URIs decoded to local paths (percent escapes, an
// empty or "localhost" host), other URIs kept as written.
std::vector<std::string> DecodeUriList(std::string_view list);

// The UTF-8 form of Latin-1 bytes (the STRING target), and back; characters outside
// Latin-1 become '?', and a byte that was not UTF-8 (an escaped byte) is that byte again.
std::string Latin1ToUtf8(std::string_view bytes);
std::string Utf8ToLatin1(std::string_view utf8);

}  // namespace kestrio::x11
