/*
 * Converts between the text types in two ways: FromWide and ToWide copy unit for unit, while
 * Utf8OfWide and WideOfUtf8 ask the system for the length first and then fill a string of that
 * size. FromUtf8KeepingSurrogates instead makes a second pass over FromUtf8's result, folding
 * certain runs of three escaped bytes into one surrogate.
 */
#include "WideText.h"

#include "WinApi.h"
#include "shell/Text.h"

namespace kestrio::win32 {

namespace {

// The surrogate whose three-byte form the escaped bytes at `at` hold, or 0.
char16_t EscapedSurrogate(std::u16string_view text, size_t at) {
    if (at + 3 > text.size() || text[at] != 0xDCED) {
        return 0;
    }
    const char16_t second = text[at + 1];
    const char16_t third = text[at + 2];
    if (second < 0xDCA0 || second > 0xDCBF || third < 0xDC80 || third > 0xDCBF) {
        return 0;
    }
    // The low six bits of each escaped byte are its UTF-8 payload: DCED DCA0 DC80 gives D000 | 800
    // | 0 = D800. A match is at least D800, so 0 is free to mean none.
    return static_cast<char16_t>(0xD000 | ((second & 0x3F) << 6) | (third & 0x3F));
}

}  // namespace

std::u16string FromUtf8KeepingSurrogates(std::string_view bytes) {
    const std::u16string escaped = FromUtf8(bytes);
    std::u16string out;
    out.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size();) {
        const char16_t surrogate = EscapedSurrogate(escaped, i);
        // i + 3 may be the end of the text; the length check in EscapedSurrogate then answers 0.
        const char16_t next = surrogate != 0 ? EscapedSurrogate(escaped, i + 3) : 0;
        const bool high = surrogate >= 0xD800 && surrogate <= 0xDBFF;
        const bool pairedForm = high && next >= 0xDC00;
        // DCED DCB2 DC80 would give DC80, which already stands for the escaped byte 80, so its
        // three units are copied as they are.
        if (surrogate != 0 && !IsEscapedByte(surrogate) && !pairedForm) {
            out += surrogate;
            i += 3;
        } else {
            out += escaped[i];
            i += 1;
        }
    }
    return out;
}

std::u16string FromWide(const wchar_t* text, size_t units) {
    std::u16string result;
    result.reserve(units);
    // The bound is tested before the unit is read, so a block without a terminator is not overrun.
    for (size_t i = 0; i < units && text[i] != L'\0'; ++i) {
        result.push_back(static_cast<char16_t>(text[i]));
    }
    return result;
}

std::wstring ToWide(std::u16string_view text) {
    std::wstring result;
    result.reserve(text.size());
    for (const char16_t c : text) {
        result.push_back(static_cast<wchar_t>(c));
    }
    return result;
}

std::string Utf8OfWide(const wchar_t* text, size_t units) {
    // The system call fails for a length of zero, so empty text is answered here.
    if (units == 0) {
        return {};
    }
    // With an explicit length the system neither stops at a NUL nor counts a terminator, so the
    // result is exactly the string's size. The count must fit an int.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), nullptr, 0,
                                             nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), utf8.data(), length, nullptr,
                          nullptr);
    return utf8;
}

std::wstring WideOfUtf8(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    const int units =
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                          units);
    return wide;
}

}  // namespace kestrio::win32
