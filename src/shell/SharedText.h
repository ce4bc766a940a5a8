// A text held once: an immutable buffer that everyone who keeps the text shares (the
// clipboard's reader, the history, the window that shows it, the clipboard's writer), in the
// encoding the desktop gave it: UTF-16 from the Windows desktop and the program's own
// texts, UTF-8 from the X desktop. A copy of a SharedText is a second reference to the same
// buffer; a clipboard text of many megabytes is never copied on its way through the program.
//
// Whatever the encoding, a text is a string of 16-bit characters: two texts are equal when
// they hold the same 16-bit characters in the same order, so a UTF-8 text and a UTF-16 text
// of the same characters are equal. UTF-8 is decoded one to one, invalid bytes escaped
// (shell/Text.h), so two UTF-8 texts are equal exactly when their bytes are. Comparisons
// decode as they go and never convert a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace kestrio {

// The largest clipboard text the program takes, in bytes as the desktop holds it (UTF-8 on
// the X desktop, UTF-16 on Windows): 128 MiB. A fixed size rather than a share of the
// machine's memory, so that what one owner can cost the program is the same everywhere and
// can be tested; it is far above any text a person copies to paste (a whole book is a few
// MiB), and with the text held once a capture of it costs at most twice that.
inline constexpr size_t kLargestText = size_t{128} << 20;

class SharedText {
public:
    enum class Encoding : uint8_t { Utf16, Utf8 };

    // The empty text.
    SharedText() = default;
    // The program's own texts. The string is moved into the shared buffer, not copied.
    SharedText(std::u16string text);  // NOLINT(google-explicit-constructor): texts are strings
    SharedText(std::u16string_view text) : SharedText(std::u16string(text)) {}  // NOLINT
    SharedText(const char16_t* text) : SharedText(std::u16string(text)) {}      // NOLINT

    // A buffer of the desktop's, kept alive by `owner` for as long as any copy of the text
    // lives; `bytes` or `units` lie within what `owner` keeps.
    static SharedText Utf8(std::shared_ptr<const void> owner, std::string_view bytes);
    static SharedText Utf16(std::shared_ptr<const void> owner, std::u16string_view units);
    // A UTF-8 string moved into a shared buffer.
    static SharedText Utf8(std::string bytes);

    Encoding encoding() const { return utf8 ? Encoding::Utf8 : Encoding::Utf16; }
    // The buffer in its own encoding; each is empty for a text of the other encoding.
    std::string_view Utf8Bytes() const;
    std::u16string_view Utf16Units() const;
    // The UTF-16 text as a zero-terminated string, where its buffer has the zero right after
    // it (a program's own text, or one cut at its first zero); nullptr otherwise.
    const char16_t* Utf16CString() const;
    // The size of the buffer in bytes.
    size_t ByteSize() const { return utf8 ? size : size * sizeof(char16_t); }

    bool empty() const { return size == 0; }
    void clear() { *this = SharedText(); }

    // The whole text as 16-bit characters: a copy, for short texts only (templates, tests).
    std::u16string ToU16() const;
    // The first `units` 16-bit characters (fewer when the text is shorter).
    std::u16string Prefix(size_t units) const;
    // The text up to its first zero character, as the desktop's C strings end there; shares
    // the buffer.
    SharedText UpToZero() const;

    // Whether both are the very same buffer (what the program passes on, it does not copy).
    bool SharesBufferWith(const SharedText& other) const;

    friend bool operator==(const SharedText& a, const SharedText& b);
    friend bool operator==(const SharedText& a, std::u16string_view b);
    friend bool operator==(const SharedText& a, const std::u16string& b) {
        return a == std::u16string_view(b);
    }
    friend bool operator==(const SharedText& a, const char16_t* b) {
        return a == std::u16string_view(b);
    }

    // As UTF-8, for test output and logs.
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text);

private:
    std::shared_ptr<const void> owner;
    const void* data = nullptr;
    size_t size = 0;  // in code units of the encoding
    bool utf8 = false;
    bool zeroAfter = false;  // a zero code unit follows the text in its buffer
};

}  // namespace kestrio
