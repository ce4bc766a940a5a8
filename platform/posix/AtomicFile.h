// Whole-file reads and crash-safe whole-file replacement on a POSIX file system.
#pragma once

#include <optional>
#include <string>

namespace kestrio::posix {

// The file's bytes, or nothing when it cannot be opened or read, or is no regular file (a
// folder, a pipe or a device is never read: a pipe without a writer would block).
std::optional<std::string> ReadWholeFile(const std::string& path);

// True unless the system says that nothing is there: a file that cannot be read (no
// permission, a folder, a loop of links) exists. A symbolic link whose target is missing
// does not: a save creates the target through it.
bool FileExists(const std::string& path);

// The file a path finally names after following symbolic links at its last component,
// one after the other (a relative link counts from the link's own folder). The path itself
// when it is no link. The result need not exist (a dangling link names its missing
// target). Nothing for a chain that loops or runs longer than the system allows.
std::optional<std::string> ResolveLinks(const std::string& path);

// Replaces `path` with `bytes` so that at every moment the path names either the old file
// whole or the new one whole: the bytes go to a temporary file in the same directory,
// which is flushed to the disk and then renamed over the target. A symbolic link is saved
// through: its final target is replaced in the target's own folder and the link stays.
// A target the user may not write (a read-only file) is not replaced, as it could not be
// opened for writing. False when any step fails (a full disk, no permission, a loop of
// links, ...); the temporary is then removed and the old file is left untouched.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes);

// Removes what interrupted saves of `path` left behind: the temporaries
// "<target>.tmp.<pid>.<n>" beside its final target whose process no longer runs. Those
// of a running process (another instance saving right now) are left alone. Meant for the
// start of the program, before it saves: a temporary with this process's own id is then
// a leftover of an earlier process that had the same id. Returns how many were removed.
int RemoveStaleTemporaries(const std::string& path);

}  // namespace kestrio::posix
