// Saving a file must never leave half of it behind: not when the process is killed at any
// moment of a save, and not when the disk fills up.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AtomicFile.h"

namespace kestrio::posix {
namespace {

// Kills and reaps a child when a failed assertion leaves the test early.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kestrio-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory = pattern;
        path = directory + "/Kestrio.dat";
    }
    void TearDown() override {
        ::chmod(directory.c_str(), 0700);
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    std::vector<std::string> Entries(const std::string& folder = {}) const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir((folder.empty() ? directory : folder).c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    std::string LinkOf(const std::string& name) const {
        char target[4096];
        const ssize_t length = ::readlink(name.c_str(), target, sizeof target);
        return length < 0 ? "(no link)" : std::string(target, static_cast<size_t>(length));
    }
    // A content whose every part tells which version it belongs to, so that a mixture or a
    // cut shows.
    static std::string Content(char mark, size_t size) {
        std::string bytes(size, mark);
        for (size_t i = 0; i < size; i += 4096) {
            bytes[i] = '\n';
        }
        return bytes;
    }

    std::string directory;
    std::string path;
};

TEST_F(AtomicFileTest, ReplacesAndReadsBackWholeLeavingNoTemporary) {
    EXPECT_FALSE(ReadWholeFile(path).has_value());
    ASSERT_TRUE(ReplaceFileAtomically(path, "first\n"));
    EXPECT_EQ(ReadWholeFile(path), "first\n");
    const std::string big = Content('b', 300000);
    ASSERT_TRUE(ReplaceFileAtomically(path, big));
    EXPECT_EQ(ReadWholeFile(path), big);
    ASSERT_TRUE(ReplaceFileAtomically(path, ""));
    EXPECT_EQ(ReadWholeFile(path), "");
    EXPECT_EQ(Entries(), std::vector<std::string>{"Kestrio.dat"});
}

TEST_F(AtomicFileTest, NewFileGetsUmaskPermissionsAndExistingOneKeepsItsOwn) {
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(ReplaceFileAtomically(path, "x"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(ReplaceFileAtomically(path, "y"));
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::umask(mask);
}

// Children save two large contents in turn, over and over, and are killed at varied
// moments; meanwhile and afterwards the file must always be one of the two, whole.
TEST_F(AtomicFileTest, KillAtAnyMomentLeavesOldOrNewNeverAPart) {
    const std::string oldContent = Content('o', 1 << 20);
    const std::string newContent = Content('n', (1 << 20) + 12345);
    ASSERT_TRUE(ReplaceFileAtomically(path, oldContent));

    int killedMidSave = 0;
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                ReplaceFileAtomically(path, i % 2 == 0 ? newContent : oldContent);
            }
        }
        ChildGuard guard{child};
        // Varied moments, from the first instants of a save to several saves in.
        const long delayUs = 200 + (round * 7919L) % 30000;
        for (long waited = 0; waited < delayUs; waited += 2000) {
            const std::optional<std::string> seen = ReadWholeFile(path);
            ASSERT_TRUE(seen.has_value());
            ASSERT_TRUE(*seen == oldContent || *seen == newContent)
                << "read a file of " << seen->size() << " bytes while saving";
            ::usleep(static_cast<useconds_t>(std::min(2000L, delayUs - waited)));
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        guard.pid = 0;
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::optional<std::string> after = ReadWholeFile(path);
        ASSERT_TRUE(after.has_value());
        ASSERT_TRUE(*after == oldContent || *after == newContent)
            << "round " << round << ": a file of " << after->size() << " bytes";
        // A temporary left behind means the kill landed inside a save.
        for (const std::string& name : Entries()) {
            if (name != "Kestrio.dat") {
                ++killedMidSave;
                ::unlink((directory + "/" + name).c_str());
            }
        }
    }
    EXPECT_GT(killedMidSave, 0) << "no kill landed inside a save; the test proved nothing";
}

// A save that cannot be written completely (a file size limit acts like a full disk)
// reports failure and leaves the old file and nothing else.
TEST_F(AtomicFileTest, FullDiskLeavesOldFileAndReportsFailure) {
    const std::string oldContent = "left:1, top:2, right:3, bottom:4\n";
    ASSERT_TRUE(ReplaceFileAtomically(path, oldContent));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool replaced = ReplaceFileAtomically(path, Content('z', 100000));
        ::_exit(replaced ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was reported as done";
    EXPECT_EQ(ReadWholeFile(path), oldContent);
    EXPECT_EQ(Entries(), std::vector<std::string>{"Kestrio.dat"});
}

TEST_F(AtomicFileTest, UnwritableDirectoryLeavesOldFileAndReportsFailure) {
    ASSERT_TRUE(ReplaceFileAtomically(path, "old"));
    // Readable by everyone, writable by nobody but its owner.
    ASSERT_EQ(::chmod(directory.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Permissions do not bind the superuser: save as an ordinary user instead.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(2);
        }
        ::_exit(ReplaceFileAtomically(path, "new") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save was reported as done; 2: no user";
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"Kestrio.dat"});
}

// Renaming over a file needs only its folder's permission; a file its owner made
// read-only is still left as it is, as a save that opens it for writing would.
TEST_F(AtomicFileTest, AReadOnlyFileInAWritableFolderIsNotReplaced) {
    ASSERT_TRUE(ReplaceFileAtomically(path, "protected"));
    ASSERT_EQ(::chmod(directory.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The superuser may write anything: save as the file's owner, an ordinary user.
        if (::geteuid() == 0 && (::chown(path.c_str(), 65534, 65534) != 0 || ::setgid(65534) != 0 ||
                                 ::setuid(65534) != 0)) {
            ::_exit(2);
        }
        ::_exit(ReplaceFileAtomically(path, "new") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the read-only file was replaced; 2: no user";
    EXPECT_EQ(ReadWholeFile(path), "protected");
    EXPECT_EQ(Entries(), std::vector<std::string>{"Kestrio.dat"});
}

// Dotfiles set-ups link the data file into another folder, sometimes through several
// links. The save goes through all of them: the last target gets the content, in its own
// folder, and every link stays as it was.
TEST_F(AtomicFileTest, AChainOfLinksIsSavedThroughToItsLastTarget) {
    const std::string dotfiles = directory + "/dotfiles";
    ASSERT_EQ(::mkdir(dotfiles.c_str(), 0700), 0);
    Write(dotfiles + "/kestrio.dat", "old");
    // A relative link counts from its own folder, an absolute one from the root.
    ASSERT_EQ(::symlink("dotfiles/kestrio.dat", (directory + "/middle").c_str()), 0);
    ASSERT_EQ(::symlink((directory + "/middle").c_str(), path.c_str()), 0);

    EXPECT_EQ(ResolveLinks(path), dotfiles + "/kestrio.dat");
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ReadWholeFile(path), "old");
    ASSERT_TRUE(ReplaceFileAtomically(path, "new"));
    EXPECT_EQ(LinkOf(path), directory + "/middle");
    EXPECT_EQ(LinkOf(directory + "/middle"), "dotfiles/kestrio.dat");
    EXPECT_EQ(ReadWholeFile(dotfiles + "/kestrio.dat"), "new");
    EXPECT_EQ(Entries(dotfiles), std::vector<std::string>{"kestrio.dat"});
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Kestrio.dat", "dotfiles", "middle"}));
}

// A link whose target is missing stands for a data file not made yet: the first save
// creates the target through the link, as writing through it would. A target folder that
// is missing too, or a loop of links, makes the save fail and leaves the links alone.
TEST_F(AtomicFileTest, ADanglingLinkGetsItsTargetCreatedAndALoopFails) {
    ASSERT_EQ(::mkdir((directory + "/dotfiles").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("dotfiles/kestrio.dat", path.c_str()), 0);
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(ReadWholeFile(path).has_value());
    ASSERT_TRUE(ReplaceFileAtomically(path, "first"));
    EXPECT_EQ(LinkOf(path), "dotfiles/kestrio.dat");
    EXPECT_EQ(ReadWholeFile(directory + "/dotfiles/kestrio.dat"), "first");

    const std::string nowhere = directory + "/nowhere.dat";
    ASSERT_EQ(::symlink("missing-folder/kestrio.dat", nowhere.c_str()), 0);
    EXPECT_FALSE(FileExists(nowhere));
    EXPECT_FALSE(ReplaceFileAtomically(nowhere, "lost"));
    EXPECT_EQ(LinkOf(nowhere), "missing-folder/kestrio.dat");

    const std::string loop = directory + "/loop.dat";
    ASSERT_EQ(::symlink("loop2.dat", loop.c_str()), 0);
    ASSERT_EQ(::symlink("loop.dat", (directory + "/loop2.dat").c_str()), 0);
    EXPECT_FALSE(ResolveLinks(loop).has_value());
    EXPECT_TRUE(FileExists(loop)) << "a loop is something there that cannot be read";
    EXPECT_FALSE(ReplaceFileAtomically(loop, "lost"));
    EXPECT_EQ(LinkOf(loop), "loop2.dat");
}

// What exists but cannot be read must tell itself apart from what is missing: the first
// is a user's file that a save must not replace. Root reads a file of mode 000, so the
// cases here fail to read for everyone.
TEST_F(AtomicFileTest, ExistingButUnreadableIsToldApartFromMissing) {
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(directory + "/no-folder/Kestrio.dat"));
    Write(path, "");
    EXPECT_TRUE(FileExists(path));

    const std::string folder = directory + "/folder.dat";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_TRUE(FileExists(folder));
    EXPECT_FALSE(ReadWholeFile(folder).has_value());

    // A pipe without a writer is refused at once instead of blocking the start.
    const std::string pipe = directory + "/pipe.dat";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(FileExists(pipe));
    EXPECT_FALSE(ReadWholeFile(pipe).has_value());
}

// Temporaries of saves cut short (SIGKILL, a power cut) are removed at the next start,
// beside the final target of a link too; those of a process that still runs may be a save
// in progress of another instance and stay.
TEST_F(AtomicFileTest, LeftoversOfDeadSaversAreRemovedAndThoseOfLiveOnesKept) {
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) {
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const pid_t live = ::fork();
    ASSERT_GE(live, 0);
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    ChildGuard guard{live};

    const std::string dotfiles = directory + "/dotfiles";
    ASSERT_EQ(::mkdir(dotfiles.c_str(), 0700), 0);
    ASSERT_EQ(::symlink("dotfiles/kestrio.dat", path.c_str()), 0);
    const std::string target = dotfiles + "/kestrio.dat";
    Write(target, "kept");
    const std::string d = std::to_string(dead);
    const std::string l = std::to_string(live);
    const std::string self = std::to_string(::getpid());
    for (const std::string& name : std::vector<std::string>{
             "kestrio.dat.tmp." + d + ".0", "kestrio.dat.tmp." + d + ".17",
             "kestrio.dat.tmp." + self + ".3", "kestrio.dat.tmp." + l + ".0",
             // Not names a save makes: someone else's files.
             "kestrio.dat.tmp." + d, "kestrio.dat.tmp." + d + ".x", "kestrio.dat.tmp.0.1",
             "kestrio.dat.bak", "other.dat.tmp." + d + ".0"}) {
        Write(dotfiles + "/" + name, "leftover");
    }
    // A folder under a save's name is not a leftover either.
    ASSERT_EQ(::mkdir((dotfiles + "/kestrio.dat.tmp." + d + ".5").c_str(), 0700), 0);
    // Nor is the link's own folder searched: the save never writes there.
    Write(path + ".tmp." + d + ".0", "beside the link");

    EXPECT_EQ(RemoveStaleTemporaries(path), 3);
    std::vector<std::string> expected = {"kestrio.dat",
                                         "kestrio.dat.bak",
                                         "kestrio.dat.tmp." + d,
                                         "kestrio.dat.tmp." + d + ".5",
                                         "kestrio.dat.tmp." + d + ".x",
                                         "kestrio.dat.tmp.0.1",
                                         "kestrio.dat.tmp." + l + ".0",
                                         "other.dat.tmp." + d + ".0"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(dotfiles), expected);
    EXPECT_EQ(ReadWholeFile(target), "kept");
    EXPECT_TRUE(FileExists(path + ".tmp." + d + ".0"));
}

}  // namespace
}  // namespace kestrio::posix
