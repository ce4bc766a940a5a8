// The data file a first run writes on the 1024 × 768 screen: the default settings and
// window, before any entry line. Tests vary the capacities or the hot keys through it.
#pragma once

#include <string>

namespace kestrio {

inline std::string DefaultDataFile(const std::string& textNum = "32, 32, 32, 32",
                                   const std::string& hotKeys = "A26, A28, A25, A27, B4D, B46") {
    return "left:624, top:688, right:1024, bottom:768\n"
           "iconNotif:1\n"
           "alphaDefault:100, alphaMouse:30 alphaActive:200\n"
           "ctrl:1, shift:0, alt:0, win:0\n"
           "hotKey:" +
           hotKeys +
           "\n"
           "List:200, 100\n"
           "textNum:" +
           textNum + "\n";
}

}  // namespace kestrio
