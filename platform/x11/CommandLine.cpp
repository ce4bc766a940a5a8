/*
 * Turns the program's arguments into one CommandLine value and builds the help and version texts.
 * ParseCommandLine looks at the first argument, takes a value for the hot key option and refuses
 * whatever follows. It prints nothing and runs nothing: the caller acts on the action it gets
 * back, and a refusal carries its message in error. The list of hot key names passed in decides
 * whether that option exists, both for parsing and in the help.
 */
#include "CommandLine.h"

#include <algorithm>

#ifndef KESTRIO_VERSION
#error "KESTRIO_VERSION comes from the project's version (platform/x11/CMakeLists.txt)"
#endif

namespace kestrio::x11 {

namespace {

std::string JoinNames(std::span<const std::string_view> names) {
    std::string joined;
    for (const std::string_view name : names) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += name;
    }
    return joined;
}

CommandLine Refuse(std::string why) {
    return {CommandLine::Action::Refuse, {}, std::move(why) + "\nTry 'kestrio --help'."};
}

CommandLine HotKey(std::string_view name, std::span<const std::string_view> names) {
    // The name has to match exactly, upper and lower case included.
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        return Refuse("unknown hot key '" + std::string(name) + "'; one of: " + JoinNames(names));
    }
    return {CommandLine::Action::HotKey, std::string(name), {}};
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> args,
                             std::span<const std::string_view> hotKeyNames) {
    // A default CommandLine has Action::Run: without arguments the program starts.
    if (args.empty()) {
        return {};
    }
    const std::string_view option = args[0];
    // The option and its value, and nothing after them.
    size_t used = 1;
    CommandLine line;
    if (option == "-h" || option == "--help") {
        line.action = CommandLine::Action::Help;
    } else if (option == "-V" || option == "--version") {
        line.action = CommandLine::Action::Version;
    } else if (!hotKeyNames.empty() && option == "--hotkey") {
        if (args.size() < 2) {
            return Refuse("--hotkey needs the name of a hot key: " + JoinNames(hotKeyNames));
        }
        line = HotKey(args[1], hotKeyNames);
        used = 2;
    } else if (!hotKeyNames.empty() && option.starts_with("--hotkey=")) {
        // sizeof counts the literal's terminating zero: 10 - 1 skips the 9 characters of the
        // option. With nothing after the equals sign the name is empty and is looked up like any
        // other.
        line = HotKey(option.substr(sizeof "--hotkey=" - 1), hotKeyNames);
    } else if (option.starts_with("-")) {
        // Also reached by --hotkey when no names were given.
        return Refuse("unknown option '" + std::string(option) + "'");
    } else {
        return Refuse("unexpected argument '" + std::string(option) + "' (Kestrio takes no files)");
    }
    // A refusal from HotKey keeps its own message. For '--hotkey NAME x' used is 2 and args[2],
    // the x, is reported; for '--help x' it is args[1].
    if (line.action != CommandLine::Action::Refuse && args.size() > used) {
        return Refuse("unexpected argument '" + std::string(args[used]) + "' after " +
                      std::string(option));
    }
    return line;
}

std::string HelpText(std::span<const std::string_view> hotKeyNames) {
    std::string text =
        "Usage: kestrio [OPTION]\n"
        "Keeps every text copied on the desktop in a numbered history, beside three groups\n"
        "of templates, and puts the one you step to back on the clipboard.\n"
        "\n"
        "Options:\n"
        "  -h, --help         show this help and exit\n"
        "  -V, --version      show the version and exit\n";
    if (!hotKeyNames.empty()) {
        text +=
            "      --hotkey NAME  fire a hot key in the Kestrio running in this session, for\n"
            "                     a desktop's own key bindings (Wayland sessions); NAME is\n"
            "                     one of: " +
            JoinNames(hotKeyNames) + "\n";
    }
    text +=
        "\n"
        "Without an option Kestrio starts on the X display in DISPLAY (in a Wayland\n"
        "session, through XWayland). It keeps its settings, window position and templates\n"
        "in Kestrio.dat in its working directory: the kestrio command starts it in\n"
        "$XDG_CONFIG_HOME/kestrio (~/.config/kestrio), and makes that folder.\n"
        "SIGTERM, SIGINT and SIGHUP end it after it has saved that file.\n"
        "\n"
        "See kestrio(1) for the hot keys and the desktops.\n";
    return text;
}

std::string VersionText() {
    // The literals are joined at compile time, so KESTRIO_VERSION has to be a quoted string.
    return "Kestrio " KESTRIO_VERSION "\n";
}

}  // namespace kestrio::x11
