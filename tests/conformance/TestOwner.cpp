// A clipboard owner for the end-to-end tests and the measurements, for offers xclip cannot
// make: any targets, answered at once, slowly and in pieces, or never.
//
//   kestrio_test_owner [--slowly MS] [--piece BYTES] [--repeat-to BYTES] [--never]
//                      [--exit-after SECONDS] TARGET=TEXT | TARGET=@FILE ...
//     Owns the CLIPBOARD selection with these targets; prints "owned" once it does and
//     "sent <seconds since the epoch>" each time an answer has gone out whole. Ends when
//     another program takes the selection, after --exit-after, or on SIGTERM, and then
//     prints "pieces <bytes>", what it sent in pieces. --repeat-to (with --slowly) sends
//     the text over and over up to that size, announcing only one piece.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ForeignX11.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

double EpochSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    using kestrio::conformance::ForeignX11;
    std::vector<std::string> args(argv + 1, argv + argc);
    ForeignX11::Answer answer = ForeignX11::Answer::Normally;
    ForeignX11 owner;
    if (!owner.Connected()) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    double exitAfter = 0;
    std::vector<std::pair<std::string, std::string>> targets;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--slowly" && i + 1 < args.size()) {
            answer = ForeignX11::Answer::Slowly;
            owner.delay = std::chrono::milliseconds(std::stoi(args[++i]));
        } else if (arg == "--piece" && i + 1 < args.size()) {
            owner.piece = std::stoul(args[++i]);
        } else if (arg == "--repeat-to" && i + 1 < args.size()) {
            owner.repeatTo = std::stoull(args[++i]);
        } else if (arg == "--never") {
            answer = ForeignX11::Answer::Never;
        } else if (arg == "--exit-after" && i + 1 < args.size()) {
            exitAfter = std::stod(args[++i]);
        } else if (const size_t eq = arg.find('='); eq != std::string::npos && eq > 0) {
            std::string value = arg.substr(eq + 1);
            if (!value.empty() && value[0] == '@') {
                std::ifstream file(value.substr(1), std::ios::binary);
                if (!file) {
                    std::fprintf(stderr, "cannot read %s\n", value.c_str() + 1);
                    return 2;
                }
                value.assign(std::istreambuf_iterator<char>(file), {});
            }
            targets.emplace_back(arg.substr(0, eq), std::move(value));
        } else {
            std::fprintf(stderr, "usage: see the head of TestOwner.cpp\n");
            return 2;
        }
    }
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    owner.sentWhole = [] {
        std::printf("sent %.3f\n", EpochSeconds());
        std::fflush(stdout);
    };
    owner.Own(std::move(targets), answer);
    std::printf("owned\n");
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    while (!stopRequested && owner.Owns()) {
        if (exitAfter > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
                exitAfter) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("pieces %zu\n", owner.PieceBytesSent());
    std::fflush(stdout);
    return 0;
}
