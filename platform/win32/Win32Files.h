// The data file on Windows: read whole, replaced in one step, and the leftovers of saves
// that a killed process never finished.
#pragma once

#include <optional>
#include <string>

namespace kestrio::win32 {

// A name of the working directory (UTF-8) as a path for the W functions.
std::wstring PathOf(const std::string& name);

std::optional<std::string> ReadWholeFile(const std::wstring& path);

// Writes `bytes` beside `path` under a name of this process, flushes it to the disk and
// moves it over `path`. False when any step fails; the partial file is then removed and
// the old file is untouched.
bool ReplaceFileAtomically(const std::wstring& path, const std::string& bytes);

// Something is at `path`, readable or not.
bool PathExists(const std::wstring& path);

// Removes the temporary files of `path` (as ReplaceFileAtomically names them) that were
// left by processes no longer running.
void RemoveStaleTemporaries(const std::wstring& path);

// The temporary name ReplaceFileAtomically uses beside `path` for a process and a count.
std::wstring TemporaryName(const std::wstring& path, unsigned long processId, unsigned count);

// A text file's bytes as UTF-8: UTF-8 as it is, anything else read in the system's ANSI
// code page (files written by programs that used it keep their characters).
std::string TextAsUtf8(const std::string& bytes);

}  // namespace kestrio::win32
