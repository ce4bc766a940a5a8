// The file lists other programs offer (text/uri-list, and x-special/gnome-copied-files with
// its "copy" or "cut" line first), from the bytes to the names the program asks for one at a
// time (CF_HDROP's count and names). Arbitrary bytes must not break the reader, and paths
// written as a list in any of the usual ways must come back exactly.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "shell/Text.h"
#include "shell/WinConst.h"
#include "x11/ClipboardFormats.h"
#include "x11/ClipboardService.h"

using namespace kestrio;
using kestrio::fuzz::Check;
using namespace kestrio::x11;

namespace {

// A clipboard holding a snapshot with the files given.
class FilesClipboard final : public ClipboardService {
public:
    explicit FilesClipboard(std::vector<std::string> files) {
        snapshot.files = std::move(files);
        snapshot.ListFormats({"text/uri-list", "x-special/gnome-copied-files", "UTF8_STRING"});
    }
    bool Close() override {
        Closed();
        return true;
    }
    bool SetData(uint32_t, SharedText) override { return false; }
};

void CheckNames(const std::vector<std::string>& paths, uint8_t capacity) {
    FilesClipboard clipboard(paths);
    Check(clipboard.Open(true));
    Check(clipboard.NextFormat(0) == Cf::HDrop);
    Check(!clipboard.IsFormatAvailable(Cf::Text));
    const ClipboardHandle drop = clipboard.GetData(Cf::HDrop);
    Check(drop != 0 && clipboard.FileCount(drop) == paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::u16string whole = FromUtf8(paths[i]);
        const auto index = static_cast<uint32_t>(i);
        Check(clipboard.FileName(drop, index, 0).empty());
        Check(clipboard.FileName(drop, index, 1 << 20) == whole);
        // A buffer too small takes the beginning, with room left for the terminating zero.
        Check(clipboard.FileName(drop, index, capacity) ==
              whole.substr(0, capacity == 0 ? 0 : capacity - 1u));
    }
    Check(clipboard.FileName(drop, static_cast<uint32_t>(paths.size()), 100).empty());
    clipboard.Close();
}

std::string PercentEncode(std::string_view path, bool all) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '.' ||
                           c == '_' || c == '~';
        if (plain && (!all || c == '/')) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

// Local paths written as file URIs, in the forms file managers use, read back exactly.
void CheckRoundTrip(std::string_view bytes, uint8_t style) {
    std::vector<std::string> paths;
    size_t start = 0;
    while (start <= bytes.size() && paths.size() < 64) {
        size_t end = bytes.find('\x01', start);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        paths.push_back("/" + std::string(bytes.substr(start, end - start)));
        start = end + 1;
    }
    const bool gnome = style & 1;
    const std::string_view lineEnd = style & 2 ? "\r\n" : "\n";
    const std::string_view host = style & 4 ? "localhost" : "";
    std::string list = gnome ? (style & 8 ? "cut" : "copy") : "# copied";
    for (const std::string& path : paths) {
        list += lineEnd;
        if (style & 16 && !gnome) {
            list += "# a comment";
            list += lineEnd;
        }
        list += "file://";
        list += host;
        list += PercentEncode(path, style & 32);
    }
    if (style & 64) {
        list += lineEnd;
    }
    Check(DecodeUriList(list) == paths);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const uint8_t style = data[0];
    const uint8_t capacity = data[1];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    // Any bytes as a list: no more names than lines, none empty, and every one handed out
    // whole or cut as asked.
    const std::vector<std::string> paths = DecodeUriList(bytes);
    Check(paths.size() <= static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    Check(std::none_of(paths.begin(), paths.end(), [](const std::string& p) { return p.empty(); }));
    CheckNames(paths, capacity);

    CheckRoundTrip(bytes, style);
    return 0;
}
