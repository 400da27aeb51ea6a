/*
 * Tests the Windows-style file stream on the host. It covers share modes against another process,
 * refused creates over a running program, the mapping of Windows names to UTF-8 host names, error
 * messages that repeat the name as given, and the write error on a full drive. A child process
 * started through RunChildIfAsked opens a file with a given mode and holds it. It hands over
 * through a ready file it writes and a release file it waits for, both in the host workspace. The
 * fixture writes a seven-byte archive to C:\data\xml.tar before each test.
 */
#include "test_Workspace.h"

#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/HostileHost.h"

#include <gmock/gmock.h>

using namespace platform;
using namespace veltrixtest;

namespace {

// Child action: opens a Windows path with a share mode, says "ready", keeps it open until
// released. Exit code 2 when the open fails.
int OpenAndHold(const std::vector<std::string>& args) {
    // args are the Windows path, the mode in decimal, the ready file and the release file. ready
    // is written only after the open has succeeded, so a parent waiting for it knows the hold is
    // in place.
    try {
        TFileStream file(args[0], static_cast<unsigned>(std::stoul(args[1])));
        testbed::WriteHostFile(args[2], "ready");
        WaitForRelease(args[3]);
        return 0;
    } catch (const EFOpenError&) {
        return 2;
    }
}

// The initialiser runs before main, and its map ties the action name "open", used below, to
// OpenAndHold.
const int kChild = RunChildIfAsked({{"open", OpenAndHold}});

class FileStreams : public Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        Workstation.WriteFile("C:\\data\\xml.tar", "archive");
    }
    std::unique_ptr<TChildProcess> HoldInChild(unsigned mode) {
        // The child is started first, and the call returns only once the child has written ready.
        // This way the caller's opens meet the child's hold, which lasts until release is written.
        auto child = std::make_unique<TChildProcess>(
            "open", std::vector<std::string>{"C:\\data\\xml.tar", std::to_string(mode),
                                             Host("ready").string(), Host("release").string()});
        EXPECT_TRUE(WaitForFile(Host("ready")));
        return child;
    }
};

TEST_F(FileStreams, AnExclusiveOpenElsewhereShutsOutEveryLockingOpen) {
    auto child = HoldInChild(fmOpenRead | fmShareExclusive);
    for (const unsigned mode : {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyWrite}) {
        try {
            // The name differs in letter case from the child's, so the clash must be found across
            // case. The message keeps the caller's spelling.
            TFileStream file("C:\\DATA\\xml.tar", mode);
            ADD_FAILURE() << "opened with mode " << mode;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), "Cannot open file C:\\DATA\\xml.tar");
        }
    }
    // fmCreate would truncate the file; under the exclusive hold it throws the create error
    // instead.
    EXPECT_THROW(TFileStream("C:\\data\\xml.tar", fmCreate), EFCreateError);
    // The failed create truncated nothing.
    EXPECT_EQ(Workstation.ReadFile("C:\\data\\xml.tar"), "archive");
    // A deny-none open still succeeds, and GetSize gives the 7 bytes of "archive".
    TFileStream shared("C:\\data\\xml.tar", fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(shared.GetSize(), 7);
    testbed::WriteHostFile(Host("release"), "");
    // After release the child exits with 0, and only then does an exclusive open succeed here.
    EXPECT_EQ(child->Wait(), 0);
    EXPECT_NO_THROW(TFileStream("C:\\data\\xml.tar", fmOpenRead | fmShareExclusive));
}

TEST_F(FileStreams, AChildCannotOpenExclusivelyWhatThisProcessHolds) {
    TFileStream held("C:\\data\\xml.tar", fmOpenRead | fmShareExclusive);
    TChildProcess child("open", {"C:\\data\\xml.tar", std::to_string(fmOpenRead | fmShareExclusive),
                                 Host("ready").string(), Host("release").string()});
    // The child's open fails against this process's exclusive hold, so it exits with 2 without
    // ever writing ready.
    EXPECT_EQ(child.Wait(), 2);
}

TEST_F(FileStreams, WritingOverARunningProgramIsAFileCreationError) {
    fs::create_directories(Host("c/inst"));
    const TRunningProgram running(Host("c/inst/veltrixcli.exe"));
    ASSERT_TRUE(running.Started());
    // Confirms the program is really running from that file before the create is tried.
    ASSERT_TRUE(running.HeldForExecution());
    const std::string before = Workstation.ReadFile("C:\\inst\\veltrixcli.exe");
    try {
        TFileStream file("C:\\inst\\veltrixcli.exe", fmCreate);
        ADD_FAILURE() << "created";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file C:\\inst\\veltrixcli.exe");
    }
    // The refused create left the running program's bytes unchanged.
    EXPECT_EQ(Workstation.ReadFile("C:\\inst\\veltrixcli.exe"), before);
}

TEST_F(FileStreams, WindowsNamesLandAsUtf8HostNamesInAnyLetterCase) {
    {
        // A Windows name with single-byte non-ASCII characters. The host file read back below is
        // the UTF-8 spelling of the same name.
        TFileStream file("C:\\data\\\xE1rv\xEDzt\xFBr\xF5.txt", fmCreate);
        file.WriteBuffer("x", 1);
    }
    EXPECT_EQ(testbed::ReadHostFile(Host("c/data/\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91.txt")), "x");
    // The upper-case spelling, drive letter and extension included, still finds the same file.
    TFileStream again("c:\\DATA\\\xC1RV\xCDZT\xDBR\xD5.TXT", fmOpenRead);
    EXPECT_EQ(again.GetSize(), 1);
}

TEST_F(FileStreams, OpenAndCreateFailuresNameTheFileAsGiven) {
    fs::create_directories(Host("outside"));
    testbed::WriteHostFile(Host("outside/target.tar"), "outside");
    // A host link inside C:\data that points outside the drive folders.
    fs::create_symlink(Host("outside/target.tar"), Host("c/data/link.tar"));
    struct {
        const char* name;
        unsigned mode;
        const char* message;
    } cases[] = {
        {"C:\\nofolder\\x.tar", fmCreate, "Cannot create file C:\\nofolder\\x.tar"},
        {"C:\\data\\missing.tar", fmOpenRead, "Cannot open file C:\\data\\missing.tar"},
        {"C:\\data", fmOpenRead, "Cannot open file C:\\data"},
        {"Q:\\x.tar", fmOpenRead, "Cannot open file Q:\\x.tar"},
        {"\\\\server\\share\\x", fmCreate, "Cannot create file \\\\server\\share\\x"},
        {"C:\\data\\link.tar", fmCreate, "Cannot create file C:\\data\\link.tar"},
        {"C:\\data\\link.tar", fmOpenReadWrite, "Cannot open file C:\\data\\link.tar"},
    };
    for (const auto& c : cases) {
        try {
            TFileStream file(c.name, c.mode);
            ADD_FAILURE() << c.name;
        } catch (const EStreamError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // Neither the refused create nor the refused read-write open wrote through the link to its
    // target.
    EXPECT_EQ(testbed::ReadHostFile(Host("outside/target.tar")), "outside");
    // A plain read through the link is allowed and sees the target's seven bytes.
    TFileStream reading("C:\\data\\link.tar", fmOpenRead);
    EXPECT_EQ(reading.GetSize(), 7);
}

TEST_F(FileStreams, AWriteErrorNamesTheFileAndTheCauseAfterTheStreamsText) {
    const TSmallDrive drive(Host("c/full"), "64k");
    // Skips where the small drive cannot be mounted, reporting the reason TSmallDrive gives.
    if (!drive.Mounted())
        GTEST_SKIP() << drive.Reason();
    Workstation.WriteFile("C:\\full\\x.tar", "");
    drive.FillUp();
    TFileStream file("C:\\full\\x.tar", fmOpenWrite);
    try {
        // Writes 8192 bytes to a full 64k drive. The message is the stream's own text, then the
        // Windows name, then the system's reason.
        file.WriteBuffer(std::string(8192, 'x').data(), 8192);
        ADD_FAILURE() << "written";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream write error: C:\\full\\x.tar: No space left on device");
    }
}

} // namespace
