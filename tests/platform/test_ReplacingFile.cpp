/*
 * Checks file replacement: ReplaceFileContent and TReplacingFile take Windows paths and change the
 * target only on Commit, while ReplaceHostFile and ReplaceHostFileContents take host paths and a
 * mode. The tests cover targets that cannot be created, abandoned writes, kept modes and owners,
 * links standing in the target's place, failed fills, folders that take no new file, and full
 * drives. The Windows-path forms fail with EFCreateError or EWriteError; the host forms return
 * false and leave errno set.
 */
#include "test_Workspace.h"

#include "platform/Exceptions.h"
#include "platform/HostFiles.h"
#include "platform/ReplacingFile.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/HostileHost.h"

#include <gmock/gmock.h>

using namespace platform;
using namespace veltrixtest;

namespace {

// Every test starts with C:\f\old.txt holding "old". CreateErrorOf turns a ReplaceFileContent call
// into a string: the EFCreateError message, or "replaced" if nothing was thrown. Any other
// exception propagates.
class ReplacingFiles : public Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        Workstation.WriteFile("C:\\f\\old.txt", "old");
    }
    std::string CreateErrorOf(const std::string& target) {
        try {
            ReplaceFileContent(target, "new");
        } catch (const EFCreateError& e) {
            return e.Message();
        }
        return "replaced";
    }
};

// Each target, whether read-only, a folder, a running program, in a missing folder or on an
// unmapped drive, gives "Cannot create file" plus its Windows path. The listing afterwards shows
// that nothing was added or changed.
TEST_F(ReplacingFiles, WhatWindowsWouldNotCreateIsRefusedAndStaysAsItWas) {
    Workstation.WriteFile("C:\\f\\ro.txt", "kept");
    fs::permissions(Host("c/f/ro.txt"), fs::perms::owner_read);
    fs::create_directories(Host("c/f/folder"));
    const TRunningProgram running(Host("c/f/prog.exe"));
    ASSERT_TRUE(running.Started());
    ASSERT_TRUE(running.HeldForExecution());
    const std::string program = Workstation.ReadFile("C:\\f\\prog.exe");
    const char* targets[] = {"C:\\f\\ro.txt", "C:\\f\\folder", "C:\\f\\prog.exe",
                             "C:\\f\\missing\\a.txt", "Q:\\a.txt"};
    for (const char* target : targets)
        EXPECT_EQ(CreateErrorOf(target), std::string("Cannot create file ") + target);
    EXPECT_EQ(Workstation.ReadFile("C:\\f\\ro.txt"), "kept");
    EXPECT_EQ(Workstation.ReadFile("C:\\f\\prog.exe"), program);
    EXPECT_EQ(Workstation.Names("C:\\f"),
              (std::vector<std::string>{"folder/", "old.txt", "prog.exe", "ro.txt"}));
}

// Writes build up without touching the target until Commit. A TReplacingFile destroyed without
// Commit leaves the target as it was and leaves no extra name in the folder.
TEST_F(ReplacingFiles, TheTargetChangesOnlyOnCommit) {
    {
        TReplacingFile file("C:\\f\\OLD.TXT"); // found in any letter case
        file.Write("new ");
        file.Write("content");
        EXPECT_EQ(Workstation.ReadFile("C:\\f\\old.txt"), "old");
        file.Commit();
        EXPECT_EQ(Workstation.ReadFile("C:\\f\\old.txt"), "new content");
    }
    {
        TReplacingFile abandoned("C:\\f\\old.txt");
        abandoned.Write("cut short");
    }
    EXPECT_EQ(Workstation.ReadFile("C:\\f\\old.txt"), "new content");
    EXPECT_EQ(Workstation.Names("C:\\f"), (std::vector<std::string>{"old.txt"}));
}

// The replaced file keeps its own 0751 mode, while a new file gets 0666 minus the umask: 0666 &
// ~027 = 0640. The umask is restored before checking, so later tests are unaffected.
TEST_F(ReplacingFiles, AReplacedFileKeepsItsModeAndANewOneGetsTheUmasks) {
    fs::permissions(Host("c/f/old.txt"), fs::perms(0751));
    const mode_t oldMask = ::umask(027);
    ReplaceFileContent("C:\\f\\old.txt", "#!/bin/sh\n", true);
    ReplaceFileContent("C:\\f\\new.txt", "new");
    ::umask(oldMask);
    EXPECT_EQ(fs::status(Host("c/f/old.txt")).permissions(), fs::perms(0751));
    EXPECT_EQ(fs::status(Host("c/f/new.txt")).permissions(), fs::perms(0640));
    EXPECT_EQ(Workstation.ReadFile("C:\\f\\new.txt"), "new");
}

// The link itself becomes a regular file, and the file it named keeps its content. The new file
// does not take that file's 04755 but 0666 & ~022 = 0644. The host form does the same for a link
// to a real file and for a dangling link, and creates nothing at the dangling target.
TEST_F(ReplacingFiles, ALinkInTheTargetsPlaceIsReplacedAndWhatItNamesStaysAsItWas) {
    fs::create_directories(Host("outside"));
    testbed::WriteHostFile(Host("outside/real.txt"), "real");
    fs::permissions(Host("outside/real.txt"), fs::perms(04755));
    fs::create_symlink(Host("outside/real.txt"), Host("c/f/program.lnk"));
    fs::create_symlink(Host("outside/real.txt"), Host("c/f/settings.lnk"));
    fs::create_symlink(Host("outside/none.txt"), Host("c/f/dangling.lnk"));

    const mode_t oldMask = ::umask(022);
    ReplaceFileContent("C:\\f\\program.lnk", "own file");
    ::umask(oldMask);
    EXPECT_EQ(fs::status(Host("c/f/program.lnk")).permissions(), fs::perms(0644)); // not 04755
    ASSERT_TRUE(ReplaceHostFileContents(Host("c/f/settings.lnk").string(), "own too", 0600));
    ASSERT_TRUE(ReplaceHostFileContents(Host("c/f/dangling.lnk").string(), "new", 0600));

    EXPECT_FALSE(fs::is_symlink(Host("c/f/program.lnk")));
    EXPECT_EQ(Workstation.ReadFile("C:\\f\\program.lnk"), "own file");
    EXPECT_FALSE(fs::is_symlink(Host("c/f/settings.lnk")));
    EXPECT_EQ(Workstation.ReadFile("C:\\f\\settings.lnk"), "own too");
    EXPECT_FALSE(fs::is_symlink(Host("c/f/dangling.lnk")));
    EXPECT_EQ(testbed::ReadHostFile(Host("outside/real.txt")), "real");
    EXPECT_FALSE(fs::exists(Host("outside/none.txt")));
}

// A fill that returns false after writing "half" aborts the replacement: the target keeps "old"
// and no temporary file remains. A target in a missing folder also gives false, and that folder is
// not created.
TEST_F(ReplacingFiles, AFailedFillLeavesTheHostFileAndNoTemporaryFile) {
    EXPECT_FALSE(ReplaceHostFile(Host("c/f/old.txt").string(), 0644, [](int fd) {
        WriteAll(fd, "half");
        return false;
    }));
    EXPECT_FALSE(ReplaceHostFileContents(Host("c/nofolder/x.txt").string(), "x", 0644));
    EXPECT_EQ(Workstation.ReadFile("C:\\f\\old.txt"), "old");
    EXPECT_EQ(Workstation.Names("C:\\f"), (std::vector<std::string>{"old.txt"}));
    EXPECT_FALSE(fs::exists(Host("c/nofolder")));
}

// Only root may give a file away, and only others meet a folder's permissions.
TEST_F(ReplacingFiles, AReplacedFileKeepsItsOwnerWhereTheProcessMayGiveItAway) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    // After both forms run, the file must still carry the uid and gid set here.
    ASSERT_EQ(::chown(Host("c/f/old.txt").c_str(), 4321, 4322), 0);
    ReplaceFileContent("C:\\f\\old.txt", "new");
    ASSERT_TRUE(ReplaceHostFileContents(Host("c/f/old.txt").string(), "newer", 0644));
    struct stat info {};
    ASSERT_EQ(::stat(Host("c/f/old.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
}

// The folder is made read and execute only, so it takes no new file. The host form then rewrites
// the existing file in place and applies the given 0600, but fails for a new file and for the
// link. The Windows-path form still raises its create error. The outcome string holds the three
// results as 1, 0, 0, then that message.
TEST_F(ReplacingFiles, HostFormRewritesInPlaceWhereTheFolderTakesNoNewFile) {
    fs::permissions(Host("c/f/old.txt"), fs::perms(0644));
    fs::create_directories(Host("outside"));
    testbed::WriteHostFile(Host("outside/real.txt"), "real");
    fs::create_symlink(Host("outside/real.txt"), Host("c/f/link.txt"));
    fs::permissions(Host("c/f"), fs::perms::owner_read | fs::perms::owner_exec);
    const std::string outcome = RunAsPlainOwner([&] {
        return std::to_string(
                   ReplaceHostFileContents(Host("c/f/old.txt").string(), "in place", 0600)) +
               std::to_string(ReplaceHostFileContents(Host("c/f/new.txt").string(), "new", 0644)) +
               std::to_string(ReplaceHostFileContents(Host("c/f/link.txt").string(), "x", 0644)) +
               " " + CreateErrorOf("C:\\f\\old.txt");
    });
    EXPECT_EQ(outcome, "100 Cannot create file C:\\f\\old.txt");
    EXPECT_EQ(Workstation.ReadFile("C:\\f\\old.txt"), "in place");
    EXPECT_EQ(fs::status(Host("c/f/old.txt")).permissions(), fs::perms(0600)); // in place too
    EXPECT_EQ(testbed::ReadHostFile(Host("outside/real.txt")), "real");
    EXPECT_EQ(Workstation.Names("C:\\f"), (std::vector<std::string>{"link.txt", "old.txt"}));
}

// The room for the new content is asked for before the old content is touched.
TEST_F(ReplacingFiles, ARewriteInPlaceOnAFullDriveKeepsTheOldContent) {
    const TSmallDrive drive(Host("c/full"), "64k");
    // Where no small drive can be mounted, the test is skipped with its reason instead of failing.
    if (!drive.Mounted())
        GTEST_SKIP() << drive.Reason();
    const std::string target = Host("c/full/veltrix.ini").string();
    testbed::WriteHostFile(target, "[Settings]\nDatabasePassword=old\n");
    drive.FillUp();
    fs::permissions(Host("c/full"), fs::perms(0555));
    const std::string outcome = RunAsPlainOwner([&] {
        std::string result;
        for (const size_t size : {20000, 3000}) {
            const bool written = ReplaceHostFileContents(target, std::string(size, 'n'), 0600);
            // errno is read straight after the failed call, before another call can change it.
            result += std::to_string(size) + ":" + (written ? "written" : ErrorText(errno)) + ";";
            if (size == 20000)
                result += testbed::ReadHostFile(target) + ";";
        }
        return result;
    });
    EXPECT_EQ(outcome, "20000:No space left on device;[Settings]\nDatabasePassword=old\n;"
                       "3000:written;");
    EXPECT_EQ(testbed::ReadHostFile(target), std::string(3000, 'n'));
}

// A drive that fills up while a file is written: the error says which file and why, after the
// stream's own text, and the target keeps its old content.
TEST_F(ReplacingFiles, AFullDriveIsAWriteErrorNamingTheFileAndTheCause) {
    const TSmallDrive drive(Host("c/full"), "64k");
    if (!drive.Mounted())
        GTEST_SKIP() << drive.Reason();
    Workstation.WriteFile("C:\\full\\client.bin", "old");
    drive.FillUp();
    // Write or Commit may throw, so both are inside the try; ADD_FAILURE marks a replacement that
    // succeeded. Afterwards only FillUp's filler sits beside the target, so no temporary file was
    // left.
    try {
        TReplacingFile file("C:\\full\\client.bin");
        file.Write(std::string(8192, 'x'));
        file.Commit();
        ADD_FAILURE() << "written";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream write error: C:\\full\\client.bin: No space left on device");
    }
    EXPECT_EQ(Workstation.ReadFile("C:\\full\\client.bin"), "old");
    EXPECT_EQ(Workstation.Names("C:\\full"), (std::vector<std::string>{"client.bin", "filler"}));
}

} // namespace
