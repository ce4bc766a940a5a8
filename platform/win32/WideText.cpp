#include "WideText.h"

#include "WinApi.h"

namespace kestrio::win32 {

std::u16string FromWide(const wchar_t* text, size_t units) {
    std::u16string result;
    result.reserve(units);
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
    if (units == 0) {
        return {};
    }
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
