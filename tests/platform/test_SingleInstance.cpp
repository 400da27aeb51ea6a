#include "test_Workspace.h"

#include "platform/IniFiles.h"
#include "platform/Processes.h"
#include "platform/SingleInstance.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/ScopedEnv.h"

#include <cstring>

using namespace platform;
using namespace veltrixtest;

namespace {

constexpr size_t kBlockSize = 1024;

// Child action: creates the block, writes a mark into it, says "ready", holds it until
// released (or killed). Exit code 3 when the block already existed.
int HoldBlock(const std::vector<std::string>& args) {
    TFileMapping block = TFileMapping::Create(args[0], kBlockSize);
    if (!block.IsValid())
        return 2;
    if (block.AlreadyExists())
        return 3;
    TMappedView view = block.MapView(true, kBlockSize);
    const uint32_t mark = 0x04030201;
    std::memcpy(view.WritableData(), &mark, 4);
    testbed::WriteHostFile(args[1], "ready");
    WaitForRelease(args[2]);
    return 0;
}

// Child action: what a second copy does; exit code 1 when the block exists and its bytes 0-3
// read as args[1], 0 when it was free.
int ProbeBlock(const std::vector<std::string>& args) {
    TFileMapping block = TFileMapping::Create(args[0], kBlockSize);
    if (!block.AlreadyExists())
        return 0;
    TFileMapping reader = TFileMapping::Open(args[0], false);
    const TMappedView view = reader.MapView(false, kBlockSize);
    return view.IsValid() && std::to_string(view.ReadUInt32(0)) == args[1] ? 1 : 2;
}

// Child action: creates the block, starts a program that runs until released, and ends. The
// program marks its start and its end with files (args[2], args[3]). It ends on the release,
// when the test's folder has gone, or after a minute at the most, and it lets go of the test's
// output at once, so a test that stops early never leaves the test run waiting for it.
int HoldAndSpawn(const std::vector<std::string>& args) {
    TFileMapping block = TFileMapping::Create(args[0], kBlockSize);
    if (!block.IsValid() || block.AlreadyExists())
        return 2;
    const std::string folder = fs::path(args[1]).parent_path().string();
    const std::string wait = "exec </dev/null >/dev/null 2>&1; : >'" + args[2] +
                             "'; n=0; while [ $n -lt 1200 ] && [ -d '" + folder +
                             "' ] && [ ! -e '" + args[1] +
                             "' ]; do sleep 0.05; n=$((n+1)); done; : >'" + args[3] + "'";
    return StartHostProgram("sh", {"-c", wait}, "/") ? 0 : 2;
}

// Child action: looks for the block over and over, as copies that find their forerunner do,
// until released.
int KeepOpening(const std::vector<std::string>& args) {
    testbed::WriteHostFile(args[1], "ready");
    while (!fs::exists(args[2]))
        for (int i = 0; i < 100; ++i)
            TFileMapping::Open(args[0], false);
    return 0;
}

// Child action: holds the folder args[0] as a running installer holds its own, writes the ini
// file args[1] that lies there, and checks that the hold outlived the write. Exit code 0 when
// all of it held; a write that waits for its own folder lock never ends.
int HoldFolderAndWriteThere(const std::vector<std::string>& args) {
    TFolderLock own;
    if (own.Take(args[0]) != TFolderLock::flHeld)
        return 2;
    TIniFile(args[1]).WriteString("DIRS", "Backup", "");
    if (TIniFile(args[1]).ReadString("DIRS", "Backup", "?") != "")
        return 3;
    TFolderLock other;
    if (other.Take(args[0]) != TFolderLock::flHeldByAnother)
        return 4;
    own.Release();
    return other.Take(args[0]) == TFolderLock::flHeld ? 0 : 5;
}

const int kChild = RunChildIfAsked({{"hold", HoldBlock},
                                    {"hold-folder-and-write", HoldFolderAndWriteThere},
                                    {"probe", ProbeBlock},
                                    {"spawn", HoldAndSpawn},
                                    {"keep-opening", KeepOpening}});

class SingleInstance : public Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        fs::create_directories(Host("run"));
        fs::permissions(Host("run"), fs::perms::owner_all);
    }
    std::unique_ptr<TChildProcess> Holder(const std::string& name) {
        auto child = std::make_unique<TChildProcess>(
            "hold",
            std::vector<std::string>{name, Host("ready").string(), Host("release").string()});
        EXPECT_TRUE(WaitForFile(Host("ready")));
        return child;
    }
    int Probe(const std::string& name, uint32_t expected) {
        return TChildProcess("probe", {name, std::to_string(expected)}).Wait();
    }

private:
    const TScopedEnv FRuntime{"XDG_RUNTIME_DIR", Host("run").string()};
};

TEST_F(SingleInstance, ASecondProcessSeesTheBlockAndReadsItsFirstBytes) {
    auto holder = Holder("veltrixupdate");
    EXPECT_EQ(Probe("veltrixupdate", 0x04030201), 1);
    EXPECT_EQ(Probe("otherprogram", 0), 0); // another name is another block
    TFileMapping here = TFileMapping::Create("veltrixupdate", kBlockSize);
    EXPECT_TRUE(here.AlreadyExists());
    testbed::WriteHostFile(Host("release"), "");
    EXPECT_EQ(holder->Wait(), 0);
    EXPECT_EQ(Probe("veltrixupdate", 0), 0); // gone with its holder
}

TEST_F(SingleInstance, AKilledHolderNeverBlocksTheNextCopy) {
    auto holder = Holder("veltrixupdate");
    holder->Kill();
    EXPECT_EQ(holder->Wait(), EndedBySignal(SIGKILL));
    TFileMapping block = TFileMapping::Create("veltrixupdate", kBlockSize);
    ASSERT_TRUE(block.IsValid());
    EXPECT_FALSE(block.AlreadyExists());
    const TMappedView view = block.MapView(true, kBlockSize);
    ASSERT_TRUE(view.IsValid());
    // The new block is all zeros again, whatever the killed copy had written.
    EXPECT_TRUE(
        std::all_of(view.Data(), view.Data() + kBlockSize, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(Probe("veltrixupdate", 0), 1);
}

TEST_F(SingleInstance, LookingForTheBlockNeverMakesAStartingCopyTakeItselfForASecondOne) {
    TChildProcess prober("keep-opening",
                         {"veltrixupdate", Host("ready").string(), Host("release").string()});
    ASSERT_TRUE(WaitForFile(Host("ready")));
    int seenAsSecond = 0;
    for (int start = 0; start < 2000; ++start) {
        TFileMapping block = TFileMapping::Create("veltrixupdate", kBlockSize);
        ASSERT_TRUE(block.IsValid());
        seenAsSecond += block.AlreadyExists() ? 1 : 0;
    }
    testbed::WriteHostFile(Host("release"), "");
    EXPECT_EQ(prober.Wait(), 0);
    EXPECT_EQ(seenAsSecond, 0);
}

TEST_F(SingleInstance, ProgramsTheHolderStartsDoNotInheritTheBlock) {
    EXPECT_EQ(TChildProcess("spawn", {"veltrixupdate", Host("release").string(),
                                      Host("started").string(), Host("ended").string()})
                  .Wait(),
              0);
    ASSERT_TRUE(WaitForFile(Host("started")));
    // The holder has ended; the program it started still runs, and holds nothing.
    TFileMapping block = TFileMapping::Create("veltrixupdate", kBlockSize);
    EXPECT_FALSE(block.AlreadyExists());
    EXPECT_FALSE(fs::exists(Host("ended")));
    testbed::WriteHostFile(Host("release"), "");
    EXPECT_TRUE(WaitForFile(Host("ended")));
}

TEST_F(SingleInstance, OpenFindsOnlyABlockThatIsHeld) {
    EXPECT_FALSE(TFileMapping::Open("veltrixupdate", false).IsValid());
    TFileMapping block = TFileMapping::Create("veltrixupdate", kBlockSize);
    ASSERT_FALSE(block.AlreadyExists());
    block.MapView(true, kBlockSize).WritableData()[1] = 0x7F;
    const TFileMapping reader = TFileMapping::Open("veltrixupdate", false);
    ASSERT_TRUE(reader.IsValid());
    EXPECT_FALSE(reader.MapView(true, kBlockSize).IsValid()); // opened for reading only
    const TMappedView view = reader.MapView(false, kBlockSize);
    EXPECT_EQ(view.ReadUInt32(0), 0x7F00u);
    EXPECT_EQ(view.WritableData(), nullptr);
    EXPECT_EQ(view.ReadUInt32(kBlockSize - 2), 0u); // past the end
    block.Close();
    EXPECT_FALSE(TFileMapping::Open("veltrixupdate", false).IsValid());
}

TEST_F(SingleInstance, NamesWithSeparatorsStayInTheRuntimeFolder) {
    TFileMapping block = TFileMapping::Create("..\\..\\x/../y", kBlockSize);
    ASSERT_TRUE(block.IsValid());
    EXPECT_TRUE(fs::exists(Host("run/.._.._x_.._y.mapping")));
    EXPECT_EQ(std::distance(fs::directory_iterator(Host("run")), fs::directory_iterator()), 1);
}

TEST_F(SingleInstance, ARuntimeFolderOthersCanReadIsNotUsed) {
    fs::permissions(Host("run"), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    EXPECT_EQ(SessionRuntimeFolder(), "/tmp/veltrix-" + std::to_string(::geteuid()));
    fs::permissions(Host("run"), fs::perms::owner_all);
    EXPECT_EQ(SessionRuntimeFolder(), Host("run").string());
}

uint32_t gLastWindow = 99;
unsigned gLastMessage = 0;
intptr_t gLastLParam = 0;

// The installer holds its package folder for its whole run; when the installation's dirs.ini lies
// in that folder, its own start-up writes there.
TEST_F(SingleInstance, AProgramThatHoldsAFolderWritesAnIniFileThereWithoutWaitingForItself) {
    fs::create_directories(Host("c/X/params"));
    TChildProcess child("hold-folder-and-write",
                        {Host("c/X/params").string(), "C:\\X\\params\\dirs.ini"});
    EXPECT_EQ(child.WaitAtMost(std::chrono::seconds(60)), 0);
    EXPECT_EQ(Workstation.ReadFile("C:\\X\\params\\dirs.ini"), "[DIRS]\r\nBackup=\r\n");
}

TEST(PostMessage, HandleZeroTakesTheMessageAndNothingHappens) {
    SetPostedMessageObserver([](uint32_t window, unsigned message, uintptr_t, intptr_t lParam) {
        gLastWindow = window, gLastMessage = message, gLastLParam = lParam;
    });
    EXPECT_TRUE(PostMessage(0, 4000, 0, -1));
    EXPECT_EQ(gLastWindow, 0u);
    EXPECT_EQ(gLastMessage, 4000u);
    EXPECT_EQ(gLastLParam, -1);
    EXPECT_FALSE(PostMessage(12345, 1, 0, 0));
    SetPostedMessageObserver(nullptr);
}

} // namespace
