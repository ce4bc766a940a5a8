// What `kestrio` accepts on its command line. The program itself takes no options (its
// settings live in the data file); the command line only answers questions about it, or
// fires a hot key in the program that runs. Everything here is decided before a display is
// opened, so `--help` works on a console, over ssh and in a package's tests.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestrio::x11 {

// The status of a command line that was refused, as for any command-line tool.
inline constexpr int kUsageStatus = 2;

struct CommandLine {
    enum class Action { Run, Help, Version, HotKey, Refuse };
    Action action = Action::Run;
    std::string hotKey;  // Action::HotKey: the action's name
    std::string error;   // Action::Refuse: what was wrong, for standard error
};

// `args` are the arguments after the program's name. `hotKeyNames` are the names
// `--hotkey` takes; empty where this build cannot fire hot keys that way (then the option
// is unknown).
CommandLine ParseCommandLine(std::span<const std::string_view> args,
                             std::span<const std::string_view> hotKeyNames);

std::string HelpText(std::span<const std::string_view> hotKeyNames);
std::string VersionText();

}  // namespace kestrio::x11
