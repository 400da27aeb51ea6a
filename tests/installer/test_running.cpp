// The single-instance guard inside one process: a block held through a second handle stands for
// another running copy, whose messages the platform's observer sees.
#include "installer/uRunning.h"
#include "tests/installer/InstallerWorkstation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace veltrixtest;
using installer::hPackageFolderLock;
using installer::hRunningMap;
using installer::IsAlreadyRunning;
using installer::IsPackageFolderTaken;
using installer::pRunningView;
using installer::RunningBlockSize;
using installer::SetRunningArguments;
using installer::WM_LINKID;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One message as the platform's observer saw it being posted.
struct TPosted {
    uint32_t window;
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const TPosted&) const = default;
};
// Global because the observer is a lambda without captures, so it can reach only globals.
std::vector<TPosted> gPosted;

class InstallerRunningGuard : public ::testing::Test {
protected:
    // Arguments are cleared so a second copy finds no LinkID file unless a test sets one.
    InstallerRunningGuard() {
        gPosted.clear();
        platform::SetPostedMessageObserver(
            [](uint32_t window, unsigned message, uintptr_t wParam, intptr_t lParam) {
                gPosted.push_back({window, message, wParam, lParam});
            });
        SetRunningArguments({});
    }
    // Unhooking the observer and releasing the block lets the next test's first IsAlreadyRunning
    // call claim the block anew.
    ~InstallerRunningGuard() override {
        platform::SetPostedMessageObserver(nullptr);
        pRunningView.Unmap();
        hRunningMap.Close();
    }

    TInstallerWorkstation ws;
    TLoginSession session;
};

// After claiming the block, the first copy leaves its first 32-bit word at 0.
TEST_F(InstallerRunningGuard, FirstCopyClaimsTheBlockAndPostsNothing) {
    EXPECT_FALSE(IsAlreadyRunning("veltrixupdate"));
    EXPECT_TRUE(hRunningMap.IsValid());
    ASSERT_TRUE(pRunningView.IsValid());
    EXPECT_EQ(pRunningView.ReadUInt32(0), 0u);
    EXPECT_THAT(gPosted, IsEmpty());
    // Another copy now finds the block held.
    EXPECT_TRUE(platform::TFileMapping::Create("veltrixupdate", RunningBlockSize).AlreadyExists());
}

TEST_F(InstallerRunningGuard, SecondCopyPostsBothMessagesToTheHandleInTheBlock) {
    // A handle taken here plays the part of the copy already running.
    const auto first = platform::TFileMapping::Create("veltrixupdate", RunningBlockSize);

    EXPECT_TRUE(IsAlreadyRunning("veltrixupdate"));

    // Nobody writes a window handle into the block, so the messages go to handle 0.
    EXPECT_THAT(gPosted, ElementsAre(TPosted{0, 1, 0, 0}, TPosted{0, WM_LINKID, 0, -1}));
}

// In the block name, the argument's backslashes become underscores. C:\VNP\veltrixupdate opens
// C:_VNP_veltrixupdate, while veltrixupdate2 names a block nobody holds.
TEST_F(InstallerRunningGuard, BlockNameHoldsNoFolderAndNoBackslash) {
    const auto first = platform::TFileMapping::Create("C:_VNP_veltrixupdate", RunningBlockSize);
    EXPECT_TRUE(IsAlreadyRunning("C:\\VNP\\veltrixupdate"));
    EXPECT_FALSE(IsAlreadyRunning("veltrixupdate2"));
}

// The section and key match in any letter case, and 0x1A reads as 26. Text that is not a number, a
// wrong section or a missing file gives -1. A bare name is found under C:\windows, and the second
// argument is ignored.
TEST_F(InstallerRunningGuard, SecondCopyReadsItsLinkIdFromTheIniFileOfItsFirstArgument) {
    ws.WriteFile("C:\\links\\25.ini", "[GENERAL]\r\nLinkID=25\r\n");
    ws.WriteFile("C:\\links\\abc.ini", "[GENERAL]\nLinkID=abc\n");
    ws.WriteFile("C:\\links\\hex.ini", "[general]\nlinkid=0x1A\n");
    ws.WriteFile("C:\\links\\other.ini", "[OTHER]\nLinkID=5\n");
    ws.WriteFile("C:\\windows\\bare.ini", "[GENERAL]\nLinkID=7\n");
    const struct {
        std::string argument;
        intptr_t linkId;
    } cases[] = {
        {"C:\\links\\25.ini", 25},
        {ws.Host("C:\\links\\25.ini").string(), 25},
        {"C:\\links\\abc.ini", -1},
        {"C:\\links\\hex.ini", 26},
        {"C:\\links\\other.ini", -1},
        {"C:\\links\\missing.ini", -1},
        {"bare.ini", 7},
        {"/nowhere/on/any/drive.ini", -1},
        {"", -1},
    };
    // Held for the whole loop, so each case runs as a second copy.
    const auto first = platform::TFileMapping::Create("veltrixupdate", RunningBlockSize);
    for (const auto& c : cases) {
        gPosted.clear();
        SetRunningArguments({c.argument, "ignored"});
        EXPECT_TRUE(IsAlreadyRunning("veltrixupdate"));
        EXPECT_THAT(gPosted, ElementsAre(TPosted{0, 1, 0, 0}, TPosted{0, WM_LINKID, 0, c.linkId}))
            << c.argument;
    }
}

// While the local lock holds the folder, the check reports it taken and posts as a second copy.
// Once the lock goes out of scope, the check takes the lock itself into hPackageFolderLock, so a
// later Take reports that another holds it.
TEST_F(InstallerRunningGuard, CopyThatFindsThePackageFolderLockedPostsAsASecondCopy) {
    ws.WriteFile("C:\\links\\25.ini", "[GENERAL]\nLinkID=25\n");
    SetRunningArguments({"C:\\links\\25.ini"});
    const std::string folder = ws.Host(PackageDir).string();
    {
        platform::TFolderLock running;
        ASSERT_EQ(running.Take(folder), platform::TFolderLock::flHeld);

        EXPECT_TRUE(IsPackageFolderTaken(folder));
        EXPECT_THAT(gPosted, ElementsAre(TPosted{0, 1, 0, 0}, TPosted{0, WM_LINKID, 0, 25}));
    }
    gPosted.clear();
    EXPECT_FALSE(IsPackageFolderTaken(folder)); // let go: this copy now holds it
    platform::TFolderLock later;
    EXPECT_EQ(later.Take(folder), platform::TFolderLock::flHeldByAnother);
    hPackageFolderLock.Release();
    // A folder that does not exist cannot be locked, so it counts as not taken and nothing is
    // posted.
    EXPECT_FALSE(IsPackageFolderTaken(ws.Host("C:\\missing").string())); // nothing to lock
    EXPECT_THAT(gPosted, IsEmpty());
}

} // namespace
