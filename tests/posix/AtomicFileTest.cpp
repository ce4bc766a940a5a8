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
        for (const std::string& name : Entries()) {
            ::unlink((directory + "/" + name).c_str());
        }
        ::rmdir(directory.c_str());
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(directory.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            }
            ::closedir(dir);
        }
        return names;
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

}  // namespace
}  // namespace kestrio::posix
