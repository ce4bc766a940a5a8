/*
 * Sorts X selection target names into protocol, text, file-list and other kinds, gives each a
 * format number, and converts the bytes that come with some of them. Every function works from its
 * arguments and fixed tables alone, so there is no shared state and no required order of calls.
 * FormatNumberOfTarget builds on the three Is... tests, OfferedOf on Offers, and DecodeUriList on
 * the file-local Trim and PercentDecode. Names are compared exactly, including case.
 */
#include "ClipboardFormats.h"

#include <algorithm>

#include "shell/Text.h"
#include "shell/WinConst.h"

namespace kestrio::x11 {

bool IsProtocolTarget(std::string_view target) {
    static constexpr std::string_view kProtocol[] = {"TARGETS",
                                                     "TIMESTAMP",
                                                     "MULTIPLE",
                                                     "SAVE_TARGETS",
                                                     "DELETE",
                                                     "INSERT_SELECTION",
                                                     "INSERT_PROPERTY",
                                                     "_QT_SELECTION",
                                                     "_QT_CLIPBOARD_SENTINEL",
                                                     "_QT_SELECTION_SENTINEL",
                                                     "CLIPBOARD_MANAGER"};
    return std::find(std::begin(kProtocol), std::end(kProtocol), target) != std::end(kProtocol);
}

bool IsTextTarget(std::string_view target) {
    return std::find(std::begin(kTextTargets), std::end(kTextTargets), target) !=
           std::end(kTextTargets);
}

bool IsFileListTarget(std::string_view target) {
    return std::find(std::begin(kFileListTargets), std::end(kFileListTargets), target) !=
           std::end(kFileListTargets);
}

bool Offers(const std::vector<std::string>& offered, std::string_view target) {
    return std::find(offered.begin(), offered.end(), target) != offered.end();
}

// The result follows the order of `wanted`, not the owner's, so its front is the preferred target.
// A name the owner lists twice still appears once per entry in `wanted`; no match gives an empty
// vector.
std::vector<std::string> OfferedOf(const std::vector<std::string>& offered,
                                   std::span<const std::string_view> wanted) {
    std::vector<std::string> found;
    for (const std::string_view target : wanted) {
        if (Offers(offered, target)) {
            found.emplace_back(target);
        }
    }
    return found;
}

uint32_t FormatNumberOfTarget(std::string_view target) {
    if (IsProtocolTarget(target) || target.empty()) {
        return 0;
    }
    if (IsTextTarget(target)) {
        return Cf::Text;
    }
    if (IsFileListTarget(target)) {
        return Cf::HDrop;
    }
    // FNV-1a over the name, folded into the 0x4000 numbers from 0xC000 on.
    uint32_t hash = 2166136261u;
    for (const char c : target) {
        // The cast keeps bytes from 0x80 up from being sign-extended, which would change the
        // number where char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // The remainder is at most 0x3FFF, so the result ends at 0xFFFF. Two names can share a number,
    // so it does not identify a target uniquely.
    return 0xC000u + (hash % 0x4000u);
}

namespace {

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%41" becomes 'A' (4 * 16 + 1 = 65), while a
        // cut-off "%4" or a non-hex "%zz" is copied as written.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string_view Trim(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) {
        line.remove_suffix(1);
    }
    while (!line.empty() && line.front() == ' ') {
        line.remove_prefix(1);
    }
    return line;
}

}  // namespace

std::vector<std::string> DecodeUriList(std::string_view list) {
    std::vector<std::string> paths;
    bool first = true;
    size_t start = 0;
    // With `<=`, the text after the last newline is handled too; a closing newline or an empty
    // list only yields an empty line, skipped below.
    while (start <= list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        const std::string_view line = Trim(list.substr(start, end - start));
        start = end + 1;
        const bool wasFirst = first;
        // Cleared before any skip, so "copy" or "cut" counts as an operation only on the very
        // first line; later it is kept as an entry.
        first = false;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // A file manager's own list starts with the operation.
        if (wasFirst && (line == "copy" || line == "cut")) {
            continue;
        }
        constexpr std::string_view kScheme = "file:";
        if (line.size() > kScheme.size() && line.substr(0, kScheme.size()) == kScheme) {
            std::string_view rest = line.substr(kScheme.size());
            if (rest.substr(0, 2) == "//") {
                rest.remove_prefix(2);
                const size_t slash = rest.find('/');
                const std::string_view host = rest.substr(0, slash);
                if (slash == std::string_view::npos || (!host.empty() && host != "localhost")) {
                    // A file on another host is no local path: keep the URI.
                    paths.emplace_back(line);
                    continue;
                }
                rest.remove_prefix(slash);
            }
            paths.push_back(PercentDecode(rest));
            continue;
        }
        paths.emplace_back(line);
    }
    return paths;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::u16string wide;
    wide.reserve(bytes.size());
    for (const char c : bytes) {
        // Going through unsigned char makes byte 0xE9 U+00E9; a sign-extended char would give
        // 0xFFE9.
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    return ToUtf8(wide);
}

std::string Utf8ToLatin1(std::string_view utf8) {
    const std::u16string wide = FromUtf8(utf8);
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        // Tested first so that the second half of a pair is never taken for an escaped byte.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
            ++i;  // one character outside Latin-1, one replacement
            out += '?';
        } else if (IsEscapedByte(c)) {
            out += static_cast<char>(c & 0xFF);
        } else {
            out += c < 0x100 ? static_cast<char>(c) : '?';
        }
    }
    return out;
}

}  // namespace kestrio::x11
