// The installer program itself, started as real processes from package folders of a
// drive-mapped workstation: the single-instance guard between copies and the start-up's
// Backup key. Each test has a runtime folder of its own, so its blocks meet no other test's.
#include "platform/IniFiles.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SingleInstance.h"
#include "tests/installer/InstallerWorkstation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace veltrixtest;
using namespace std::chrono_literals;

// One started program, killed at the end of the test unless it ended by itself.
class TProgram {
public:
    TProgram(const fs::path& program, const std::vector<std::string>& args) {
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (auto& arg : argv)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addchdir_np(&actions, program.parent_path().c_str());
        const int error =
            ::posix_spawn(&FPid, program.c_str(), &actions, nullptr, pointers.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            throw std::runtime_error("cannot start " + program.string());
    }
    ~TProgram() {
        if (!FExit) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // The exit code once the program has ended by itself within the time given; a limit of zero
    // looks once.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit) {
        for (auto waited = 0ms; !FExit; waited += 20ms) {
            int status = 0;
            if (::waitpid(FPid, &status, WNOHANG) == FPid)
                FExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else if (waited >= limit)
                break;
            else
                std::this_thread::sleep_for(20ms);
        }
        return FExit;
    }
    bool Running() { return !WaitForExit(0ms).has_value(); }
    void Kill() {
        ::kill(FPid, SIGKILL);
        WaitForExit(10s);
    }

private:
    pid_t FPid = 0;
    std::optional<int> FExit;
};

template <typename Condition> bool WaitUntil(Condition condition) {
    for (auto waited = 0ms; waited < 30s; waited += 20ms) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// Only while no copy is starting: the probe's brief lock would make a starting copy take itself
// for a second one. Starting copies are watched through their Backup key instead.
bool BlockHeld(const std::string& name) {
    return platform::TFileMapping::Open(name, false).IsValid();
}

class InstallerProgram : public ::testing::Test {
protected:
    InstallerProgram() {
        ws.InstallClient("2.1.0.108");
        MakeInstallation("Veltrix");
        MakeInstallation("Other");
    }

    // A copy of the installer program at a Windows path of the workstation.
    fs::path Installer(const std::string& windowsPath) {
        const fs::path host = ws.Host(windowsPath);
        fs::create_directories(host.parent_path());
        fs::copy_file(VELTRIX_INSTALLER_PROGRAM, host, fs::copy_options::overwrite_existing);
        return host;
    }
    // The Backup key of the settings file the installation at C:\<name>\ names.
    std::string Backup(const std::string& installation = "Veltrix") const {
        return platform::TIniFile("C:\\Data\\" + installation + "\\params\\dirs.ini")
            .ReadString("DIRS", "Backup", "?");
    }
    void MakeInstallation(const std::string& name) {
        ws.WriteFile("C:\\" + name + "\\VeltrixMetaData.xml", MetadataXml("C:\\Data\\" + name));
    }

    TInstallerWorkstation ws;
    TLoginSession session;
    TScopedEnv qtPlatform{"QT_QPA_PLATFORM", "offscreen"};
    // A first copy stays in its box until the operator answers, so it is still running when the
    // later copies start; no dialog log may answer for the operator.
    TScopedEnv noDialogLog{platform::DialogLogVariable, std::nullopt};
};

TEST_F(InstallerProgram, SecondCopyEndsAtOnceWithExitCodeZeroAndTheFirstGoesOn) {
    ws.WriteFile("C:\\links\\link.ini", "[GENERAL]\nLinkID=25\n");
    const fs::path program = Installer("C:\\Veltrix\\VNP\\veltrixupdate");
    const fs::path elsewhere = Installer("C:\\Other\\VNP\\veltrixupdate");
    TProgram first(program, {});
    ASSERT_TRUE(WaitUntil([&] { return Backup() == ""; }));

    const struct {
        const char* label;
        fs::path program;
        std::vector<std::string> args;
    } seconds[] = {
        {"same folder", program, {}},
        {"another installation", elsewhere, {}},
        {"with a LinkID", elsewhere, {"C:\\links\\link.ini"}},
    };
    for (const auto& second : seconds) {
        TProgram copy(second.program, second.args);
        EXPECT_EQ(copy.WaitForExit(30s), 0) << second.label;
        EXPECT_TRUE(first.Running()) << second.label;
    }
    // The later copies ended before their start-up: the other installation's Backup is untouched.
    EXPECT_EQ(Backup("Other"), "?");
    EXPECT_TRUE(BlockHeld("veltrixupdate"));
}

TEST_F(InstallerProgram, CopyUnderAnotherFileNameRunsBeside) {
    TProgram first(Installer("C:\\Veltrix\\VNP\\veltrixupdate"), {});
    ASSERT_TRUE(WaitUntil([&] { return Backup() == ""; }));

    TProgram other(Installer("C:\\Other\\VNP\\veltrixupdate2"), {});

    ASSERT_TRUE(WaitUntil([&] { return Backup("Other") == ""; }));
    EXPECT_TRUE(BlockHeld("veltrixupdate2"));
    EXPECT_TRUE(other.Running());
    EXPECT_TRUE(first.Running());
}

// The block bears the program file's name, but the lock is the package folder's: a copy under
// another name in the folder where one runs ends as a second copy does.
TEST_F(InstallerProgram, CopyUnderAnotherFileNameInTheSameFolderEndsAsASecondCopy) {
    TProgram first(Installer("C:\\Veltrix\\VNP\\veltrixupdate"), {});
    ASSERT_TRUE(WaitUntil([&] { return Backup() == ""; }));
    fs::remove(ws.Host("C:\\Data\\Veltrix\\params\\dirs.ini"));

    TProgram renamed(Installer("C:\\Veltrix\\VNP\\veltrixupdate2"), {});

    EXPECT_EQ(renamed.WaitForExit(30s), 0);
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(Backup(), "?"); // it ended before its start-up touched anything
}

TEST_F(InstallerProgram, KilledFirstCopyLeavesNothingThatStopsTheNext) {
    const fs::path program = Installer("C:\\Veltrix\\VNP\\veltrixupdate");
    {
        TProgram first(program, {});
        ASSERT_TRUE(WaitUntil([&] { return Backup() == ""; }));
        first.Kill();
    }
    EXPECT_FALSE(BlockHeld("veltrixupdate"));
    fs::remove(ws.Host("C:\\Data\\Veltrix\\params\\dirs.ini"));

    TProgram next(program, {});

    // It runs as a first copy: it holds the block and clears Backup at start.
    ASSERT_TRUE(WaitUntil([&] { return Backup() == ""; }));
    EXPECT_TRUE(BlockHeld("veltrixupdate"));
    EXPECT_TRUE(next.Running());
}

// Login sessions do not share the single-instance block; the lock on the package folder keeps a
// second installer of another session off a folder that one works on, and off it only.
TEST_F(InstallerProgram, InstallerOfAnotherSessionOnTheSameFolderEndsAsASecondCopy) {
    const fs::path program = Installer("C:\\Veltrix\\VNP\\veltrixupdate");
    const fs::path elsewhere = Installer("C:\\Other\\VNP\\veltrixupdate");
    std::optional<TProgram> first(std::in_place, program, std::vector<std::string>{});
    ASSERT_TRUE(WaitUntil([&] { return Backup() == ""; }));
    fs::remove(ws.Host("C:\\Data\\Veltrix\\params\\dirs.ini"));

    session.StartAnother();
    TProgram same(program, {});
    EXPECT_EQ(same.WaitForExit(30s), 0);
    EXPECT_TRUE(first->Running());
    EXPECT_EQ(Backup(), "?"); // it ended before its start-up touched anything

    session.StartAnother();
    TProgram other(elsewhere, {});
    ASSERT_TRUE(WaitUntil([&] { return Backup("Other") == ""; }));
    EXPECT_TRUE(other.Running());

    first->Kill(); // the kernel drops the lock with its holder
    first.reset();
    session.StartAnother();
    TProgram next(program, {});
    ASSERT_TRUE(WaitUntil([&] { return Backup() == ""; }));
    EXPECT_TRUE(next.Running());
}

TEST_F(InstallerProgram, StartClearsBackupAndKeepsUpdate) {
    ws.WriteFile("C:\\Data\\Veltrix\\params\\dirs.ini",
                 "[DIRS]\r\nUpdate=C:\\Veltrix\\VNP\\\r\nBackup=C:\\old\\\r\n[OTHER]\r\nx=1\r\n");

    TProgram installer(Installer("C:\\Veltrix\\VNP\\veltrixupdate"), {});

    ASSERT_TRUE(WaitUntil([&] { return Backup() == ""; }));
    EXPECT_EQ(ws.ReadFile("C:\\Data\\Veltrix\\params\\dirs.ini"),
              "[DIRS]\r\nUpdate=C:\\Veltrix\\VNP\\\r\nBackup=\r\n[OTHER]\r\nx=1\r\n");
}

// A run from a folder without "vnp\\" whose installation names itself as the base: dirs.ini lies
// in the installer's own folder, which the installer holds against other copies for its run.
TEST_F(InstallerProgram, ARunWhoseDirsIniLiesInItsOwnFolderWritesBackupAndEnds) {
    const fs::path program = Installer("C:\\X\\params\\veltrixupdate");
    ws.InstallClient("C:\\X\\params\\veltrixcli.exe", "2.1.0.108");
    ws.WriteFile("C:\\X\\VeltrixMetaData.xml", MetadataXml("C:\\X"));
    const fs::path log = ws.Root() / "dialogs.log";
    const TScopedEnv dialogLog(platform::DialogLogVariable, log.string());

    TProgram installer(program, {});

    EXPECT_EQ(installer.WaitForExit(60s), 0);
    EXPECT_EQ(platform::TIniFile("C:\\X\\params\\dirs.ini").ReadString("DIRS", "Backup", "?"), "");
    // Nothing was there to install: the run ended with its closing question.
    const auto boxes = platform::ReadDialogLog(log.string());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][0], "question");
}

} // namespace
