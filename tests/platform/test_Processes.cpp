/*
 * Checks the process layer against a scratch workspace whose drive letters map to host folders.
 * RunAndWait and StartProcess turn Windows paths into host paths, pass each argument over
 * unchanged and start in the given folder, while an MZ file goes through the configured launcher.
 * Most tests plant small shell scripts that write what they saw into a record file, which Lines
 * then reads back. Other tests cover programs that cannot start, signal exits, program detection
 * by content, the desktop shell seam, and files held by a child process started through
 * RunChildIfAsked.
 */
#include "test_Workspace.h"

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Processes.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/HostileHost.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/ScopedEnv.h"

#include <gmock/gmock.h>

#include <fcntl.h>

using namespace platform;
using namespace veltrixtest;

namespace {

// Registers the "map" and "open" child actions; when this binary is started as such a child it
// runs that action instead of the tests, which gives the in-use test a second process that holds
// the file.
const int kChild = RunChildIfAsked({{"map", HoldFileMapped}, {"open", HoldFileOpen}});

// A shell script that records its working folder and its arguments (one a line), then exits
// with the code given. The record appears whole (written aside, then renamed), so a test that
// waits for it never reads half of it.
void WriteRecorder(const fs::path& file, const fs::path& record, int exitCode) {
    // Both names go into the script in single quotes, so record paths with spaces reach mv and the
    // redirections as one word.
    const std::string temp = "'" + record.string() + ".tmp'";
    fs::create_directories(file.parent_path());
    // pwd becomes the first line, which is why every expected record starts with the working
    // folder; printf '%s\n' then writes each argument byte for byte, so spaces, quotes and $(...)
    // come back exactly as they were passed.
    testbed::WriteHostFile(file, "#!/bin/sh\npwd > " + temp +
                                     "\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " + temp +
                                     "; done\nmv " + temp + " '" + record.string() + "'\nexit " +
                                     std::to_string(exitCode) + "\n");
    fs::permissions(file, fs::perms::owner_all);
}

// Only text ended by a newline becomes a line, so a last line without one is dropped. For example,
// "a\nb\n" gives {"a","b"}.
std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::string text = testbed::ReadHostFile(file), line;
    for (const char c : text) {
        if (c == '\n')
            lines.push_back(line), line.clear();
        else
            line += c;
    }
    return lines;
}

class Processes : public Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        fs::create_directories(Host("c/inst/VNP"));
        fs::create_directories(Host("d/work"));
    }
};

// Paths are matched in any letter case (C:\INST finds c/inst). A Windows path argument on a mapped
// drive becomes its host path, and the single-byte text arrives re-encoded as UTF-8. The
// shell-looking argument, the unmapped Q: path and the trailing space all pass through untouched.
TEST_F(Processes, ANativeProgramGetsHostPathsSeparateArgumentsAndItsWorkingFolder) {
    WriteRecorder(Host("c/inst/veltrixcli.exe"), Host("record"), 7);
    const int code = RunAndWait(
        "C:\\INST\\veltrixcli.exe",
        {"-u", "C:\\inst\\VNP\\a b.tar", "\xE1rv\xEDz", "$(touch x); \"q\"", "Q:\\unmapped", "-b "},
        "D:\\work");
    EXPECT_EQ(code, 7);
    EXPECT_EQ(Lines(Host("record")),
              (std::vector<std::string>{Host("d/work").string(), "-u",
                                        Host("c/inst/VNP/a b.tar").string(), "\xC3\xA1rv\xC3\xADz",
                                        "$(touch x); \"q\"", "Q:\\unmapped", "-b "}));
    // No x file means the $(touch x) argument never went through a shell.
    EXPECT_FALSE(fs::exists(Host("d/work/x")));
}

TEST_F(Processes, AnMzProgramRunsThroughTheLauncherWithWindowsPaths) {
    WriteRecorder(Host("launcher/fake-wine"), Host("record"), 3);
    Workstation.UseSettings("WindowsLauncher=" + Host("launcher/fake-wine").string() + "\n");
    Workstation.WriteFile("C:\\inst\\veltrixcli.exe", std::string("MZ\x90\0\3\0", 6));
    ASSERT_TRUE(SetCurrentDirectory("C:\\inst\\VNP"));
    const int code = RunAndWait("..\\veltrixcli.exe", {"-u", "C:\\inst\\VNP\\a.tar"}, "");
    EXPECT_EQ(code, 3);
    EXPECT_EQ(Lines(Host("record")),
              (std::vector<std::string>{Host("c/inst/VNP").string(), "C:\\inst\\veltrixcli.exe",
                                        "-u", "C:\\inst\\VNP\\a.tar"}));
}

TEST_F(Processes, WhatCannotBeStartedIsAnErrorNotAnExitCode) {
    WriteRecorder(Host("c/inst/tool"), Host("record"), 0);
    Workstation.WriteFile("C:\\inst\\text.txt", "no program");
    Workstation.WriteFile("C:\\inst\\win.exe", "MZ");
    ASSERT_TRUE(PlantSpecialFile(TSpecialFile::NamedPipe, Host("c/inst/pipe")));
    // The pipe is made executable so that only its content decides; reading its first bytes to
    // look for MZ would block.
    fs::permissions(Host("c/inst/pipe"), fs::perms::all);
    struct {
        const char* program;
        const char* folder;
    } cases[] = {
        {"C:\\inst\\missing.exe", ""},
        {"C:\\inst", ""},
        {"C:\\inst\\text.txt", ""}, // no permission to run
        {"C:\\inst\\pipe", ""},     // its first bytes would never come
        {"C:\\inst\\tool", "C:\\no\\folder"},
        {"Q:\\tool", ""},
    };
    for (const auto& c : cases)
        EXPECT_THROW(RunAndWait(c.program, {}, c.folder), EOSError) << c.program;
    // Maps C to the host c folder and gives a launcher name that finds nothing, so the MZ file
    // cannot start and the error has to name its Windows path.
    Workstation.UseSettings("C=" + Host("c").string(),
                            "WindowsLauncher=no-such-launcher-anywhere\n");
    try {
        RunAndWait("C:\\inst\\win.exe", {}, "");
        ADD_FAILURE() << "started";
    } catch (const EOSError& e) {
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("C:\\inst\\win.exe"));
    }
}

// A signal death comes back as 128 plus the signal number, not as an exception; for SIGKILL, which
// is 9, that is 137.
TEST_F(Processes, AProgramEndedByASignalReportsIt) {
    Workstation.WriteFile("C:\\inst\\crash", "#!/bin/sh\nkill -9 $$\n");
    fs::permissions(Host("c/inst/crash"), fs::perms::owner_all);
    EXPECT_EQ(RunAndWait("C:\\inst\\crash", {}, ""), 128 + SIGKILL);
}

// The script waits for the release file, so done cannot exist when StartProcess has returned. A
// program that cannot be started gives false here instead of throwing.
TEST_F(Processes, ADetachedProgramOutlivesItsStartAndRunsInItsFolder) {
    Workstation.WriteFile("C:\\inst\\slow",
                          "#!/bin/sh\nwhile [ ! -e '" + Host("release").string() +
                              "' ]; do sleep 0.01; done\npwd > done.tmp\nmv done.tmp '" +
                              Host("done").string() + "'\n");
    fs::permissions(Host("c/inst/slow"), fs::perms::owner_all);
    ASSERT_TRUE(StartProcess("C:\\inst\\slow", {}, "D:\\work"));
    EXPECT_FALSE(fs::exists(Host("done"))); // returned while the program waits
    testbed::WriteHostFile(Host("release"), "");
    ASSERT_TRUE(WaitForFile(Host("done")));
    EXPECT_EQ(Lines(Host("done")), std::vector<std::string>{Host("d/work").string()});
    EXPECT_FALSE(StartProcess("C:\\inst\\missing", {}, ""));
}

// Content and the execute bit decide together: an executable HTML page, and a script without
// execute permission, both count as no program.
TEST_F(Processes, ProgramFilesAreTellingByTheirContent) {
    Workstation.WriteFile("C:\\a.exe", "MZ");
    WriteRecorder(Host("c/script"), Host("record"), 0);
    fs::copy_file("/bin/true", Host("c/native"));
    Workstation.WriteFile("C:\\page.html", "<html>");
    fs::permissions(Host("c/page.html"), fs::perms::owner_all); // executable, yet a document
    Workstation.WriteFile("C:\\unmarked", "#!/bin/sh\n");
    fs::permissions(Host("c/unmarked"), fs::perms::owner_read | fs::perms::owner_write);
    struct {
        const char* path;
        bool program;
    } cases[] = {{"C:\\a.exe", true},      {"C:\\script", true},    {"C:\\native", true},
                 {"C:\\page.html", false}, {"C:\\unmarked", false}, {"C:\\", false},
                 {"C:\\missing", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsProgramFile(c.path), c.program) << c.path;
}

// A recording xdg-open is put first on PATH. Open runs a program in the given folder (a trailing
// separator is accepted), hands a document's host path to the opener, refuses a missing file, and
// passes an address through unchanged.
TEST_F(Processes, TheDesktopShellStartsProgramsAndOpensTheRestAndAddressesWithXdgOpen) {
    WriteRecorder(Host("bin/xdg-open"), Host("opened"), 0);
    const std::string path = Host("bin").string() + ":" + std::getenv("PATH");
    const TScopedEnv withFakeOpener("PATH", path);
    Workstation.WriteFile("C:\\inst\\VNP\\veltrixupdate",
                          "#!/bin/sh\npwd > '" + Host("s.tmp").string() + "'\nmv '" +
                              Host("s.tmp").string() + "' '" + Host("started").string() + "'\n");
    fs::permissions(Host("c/inst/VNP/veltrixupdate"), fs::perms::owner_all);
    Workstation.WriteFile("C:\\temp\\vchk.html", "<html>");

    ASSERT_TRUE(Shell().Open("C:\\inst\\VNP\\veltrixupdate", "C:\\inst\\VNP\\"));
    ASSERT_TRUE(WaitForFile(Host("started")));
    EXPECT_EQ(Lines(Host("started")), std::vector<std::string>{Host("c/inst/VNP").string()});

    ASSERT_TRUE(Shell().Open("C:\\temp\\vchk.html", ""));
    ASSERT_TRUE(WaitForFile(Host("opened")));
    EXPECT_EQ(Lines(Host("opened")).at(1), Host("c/temp/vchk.html").string());
    EXPECT_FALSE(Shell().Open("C:\\missing.html", ""));

    // An address goes to the opener as it stands; a drive letter does not make one.
    WriteRecorder(Host("bin/xdg-open"), Host("addressed"), 0);
    ASSERT_TRUE(Shell().Open("http://update.veltrix.hu/jegyzet?v=2.2#uj", ""));
    ASSERT_TRUE(WaitForFile(Host("addressed")));
    EXPECT_EQ(Lines(Host("addressed")),
              (std::vector<std::string>{"/", "http://update.veltrix.hu/jegyzet?v=2.2#uj"}));
    // With no separator after the drive, "C:missing.html" is taken as a path; it does not exist,
    // so Open refuses it.
    EXPECT_FALSE(Shell().Open("C:missing.html", ""));
}

// The recorder stays in place until SetShell(nullptr) puts the desktop shell back; after that,
// Shell() no longer returns the recorder.
TEST(ShellSeam, ATestShellTakesTheCallsUntilTheDesktopsIsPutBack) {
    TRecordingShell recorder; // puts itself in through SetShell
    Shell().Open("C:\\inst\\VNP\\", "");
    SetShell(nullptr);
    EXPECT_EQ(recorder.Opened, (TOpened{{"C:\\inst\\VNP\\", ""}}));
    EXPECT_NE(&Shell(), &recorder);
}

} // namespace

namespace {

// For each way of holding, a child maps or opens client.exe, writes ready, and then waits. While
// it waits, the file is in use even under other letter cases, and other.exe is not. Once the child
// has exited the file is free, and a missing file is never in use.
TEST_F(Processes, AFileMappedOrOpenInAnotherProcessIsInUse) {
    Workstation.WriteFile("C:\\app\\client.exe", std::string(4096, 'M'));
    Workstation.WriteFile("C:\\app\\other.exe", "other");
    for (const char* action : {"map", "open"}) {
        // Signal files left over from the last round would let WaitForFile return before this
        // child is ready.
        fs::remove(Host("ready"));
        fs::remove(Host("release"));
        TChildProcess child(action, {Host("c/app/client.exe").string(), Host("ready").string(),
                                     Host("release").string()});
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(WaitForFile(Host("ready"))) << action;

        EXPECT_TRUE(IsFileInUseByAnotherProcess("C:\\app\\client.exe")) << action;
        EXPECT_TRUE(IsFileInUseByAnotherProcess("C:\\APP\\Client.EXE")) << action;
        EXPECT_FALSE(IsFileInUseByAnotherProcess("C:\\app\\other.exe")) << action;

        testbed::WriteHostFile(Host("release"), "");
        EXPECT_EQ(child.Wait(), 0) << action;
        EXPECT_FALSE(IsFileInUseByAnotherProcess("C:\\app\\client.exe")) << action;
    }
    EXPECT_FALSE(IsFileInUseByAnotherProcess("C:\\app\\missing.exe"));
}

// A descriptor that the test process itself holds does not count as use by another process.
TEST_F(Processes, ThisProcessesOwnUseDoesNotCount) {
    Workstation.WriteFile("C:\\app\\client.exe", "client");
    const int fd = ::open(Host("c/app/client.exe").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(IsFileInUseByAnotherProcess("C:\\app\\client.exe"));
    ::close(fd);
}

} // namespace
