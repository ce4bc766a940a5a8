// The command line: what each argument list does, decided before any display is opened.
#include <gtest/gtest.h>

#include <vector>

#include "CommandLine.h"

namespace kestrio::x11 {
namespace {

using Action = CommandLine::Action;

// The order counts: two tests below look for these names joined by single spaces, exactly as
// listed here. Passing a list of their own keeps the tests independent of whether the build has
// Wayland's names.
constexpr std::string_view kNames[] = {"prior-idx", "next-idx", "prior-grp",
                                       "next-grp",  "menu",     "toggle-focus"};

// `args` leaves out the program's name, as main does by starting at argv + 1. The vector is gone
// on return, but its views point at string literals, so a result that refers to an argument's text
// stays valid.
CommandLine Parse(std::vector<std::string_view> args, std::span<const std::string_view> names) {
    return ParseCommandLine(args, names);
}

TEST(CommandLine, EachArgumentListHasItsAction) {
    struct Case {
        std::vector<std::string_view> args;
        Action action;
        std::string_view hotKey;
    };
    const Case cases[] = {
        {{}, Action::Run, ""},
        {{"--help"}, Action::Help, ""},
        {{"-h"}, Action::Help, ""},
        {{"--version"}, Action::Version, ""},
        {{"-V"}, Action::Version, ""},
        {{"--hotkey", "prior-idx"}, Action::HotKey, "prior-idx"},
        {{"--hotkey", "toggle-focus"}, Action::HotKey, "toggle-focus"},
        {{"--hotkey=menu"}, Action::HotKey, "menu"},
        {{"--frobnicate"}, Action::Refuse, ""},
        {{"-x"}, Action::Refuse, ""},
        {{"-"}, Action::Refuse, ""},
        {{"Kestrio.dat"}, Action::Refuse, ""},
        {{"--help", "--version"}, Action::Refuse, ""},
        {{"--version", "extra"}, Action::Refuse, ""},
        {{"--hotkey"}, Action::Refuse, ""},
        {{"--hotkey", "menu", "menu"}, Action::Refuse, ""},
        {{"--hotkey", "Menu"}, Action::Refuse, ""},
        {{"--hotkey="}, Action::Refuse, ""},
        // Qt's own options would reach Qt only after the check: they are refused too.
        {{"-session", "1234"}, Action::Refuse, ""},
        {{"--Help"}, Action::Refuse, ""},
    };
    for (const Case& c : cases) {
        // The arguments joined for the failure message, as in "--hotkey menu "; the empty list
        // shows as nothing.
        std::string shown;
        for (const std::string_view arg : c.args) {
            shown += std::string(arg) + ' ';
        }
        const CommandLine line = Parse(c.args, kNames);
        EXPECT_EQ(line.action, c.action) << shown;
        // Empty for all but HotKey, so a refused "--hotkey menu menu" must not leave "menu"
        // behind.
        EXPECT_EQ(line.hotKey, c.hotKey) << shown;
        // An error text goes with Refuse and with no other action; main prints it only then.
        EXPECT_EQ(line.error.empty(), c.action != Action::Refuse) << shown;
    }
}

TEST(CommandLine, RefusalsNameTheArgumentAndPointToTheHelp) {
    const CommandLine unknown = Parse({"--frobnicate"}, kNames);
    EXPECT_NE(unknown.error.find("unknown option '--frobnicate'"), std::string::npos);
    EXPECT_NE(unknown.error.find("kestrio --help"), std::string::npos);

    const CommandLine badName = Parse({"--hotkey", "up"}, kNames);
    EXPECT_NE(badName.error.find("'up'"), std::string::npos);
    EXPECT_NE(badName.error.find("prior-idx next-idx prior-grp next-grp menu toggle-focus"),
              std::string::npos);
}

// main passes an empty list when built without Wayland, and its HotKey case then falls through to
// Run. That holds only while the parser refuses both spellings here, or the option would start the
// program.
TEST(CommandLine, WithoutHotKeyNamesTheHotKeyOptionIsUnknownAndUnlisted) {
    EXPECT_EQ(Parse({"--hotkey", "menu"}, {}).action, Action::Refuse);
    EXPECT_EQ(Parse({"--hotkey=menu"}, {}).action, Action::Refuse);
    EXPECT_EQ(HelpText({}).find("--hotkey"), std::string::npos);
}

TEST(CommandLine, TheHelpListsTheOptionsTheHotKeysAndTheDataFile) {
    const std::string help = HelpText(kNames);
    for (const std::string_view part :
         {"--help", "--version", "--hotkey NAME", "Kestrio.dat", "~/.config/kestrio",
          "prior-idx next-idx prior-grp next-grp menu toggle-focus", "kestrio(1)"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    // What the user has, not the developer's tools.
    EXPECT_EQ(help.find("make "), std::string::npos);
}

TEST(CommandLine, TheVersionIsTheProjects) {
    // The macro has to be a string literal, since it is joined to its neighbours at compile time.
    // The line feed belongs to the text because main writes it with fputs, which adds none.
    EXPECT_EQ(VersionText(), "Kestrio " KESTRIO_TEST_VERSION "\n");
}

}  // namespace
}  // namespace kestrio::x11
