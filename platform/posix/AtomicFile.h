// Whole-file reads and crash-safe whole-file replacement on a POSIX file system.
#pragma once

#include <optional>
#include <string>

namespace kestrio::posix {

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Replaces `path` with `bytes` so that at every moment the path names either the old file
// whole or the new one whole: the bytes go to a temporary file in the same directory,
// which is flushed to the disk and then renamed over the target. False when any step
// fails (a full disk, no permission, ...); the temporary is then removed and the old file
// is left untouched.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace kestrio::posix
