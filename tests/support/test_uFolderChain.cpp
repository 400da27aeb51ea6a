/*
 * Exercises CreateFolderChain, which makes each missing folder of a path on the test workstation's
 * drives and reports whether the whole chain now stands. Each test sets up folders and a current
 * directory, calls the function, then compares a drive's host tree with the exact set of folders
 * expected, so any extra or missing level fails. Most tests also check that the current directory
 * after the call is the one before it.
 */
#include "support/uFolderChain.h"

#include "platform/Files.h"
#include "tests/common/TestWorkstation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Drives C and D on folders of their own; C:\ is current at the start.
class FolderChainTest : public ::testing::Test {
protected:
    // Every folder and file under a drive's folder, relative to it.
    std::set<std::string> Tree(const std::string& drive) const {
        // Entries are relative to the drive's host folder, so an empty set means nothing was
        // created on that drive.
        const fs::path root = Workstation.Host(drive);
        std::set<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            entries.insert(fs::relative(entry.path(), root).string());
        return entries;
    }

    const veltrixtest::TTestWorkstation Workstation;

private:
    const veltrixtest::TCurrentDirectory FCurrentDirectory{"C:\\"};
};

TEST_F(FolderChainTest, CreatesEveryMissingLevelWithOrWithoutTrailingBackslash) {
    EXPECT_TRUE(CreateFolderChain("C:\\Veltrix\\params\\"));
    EXPECT_TRUE(CreateFolderChain("C:\\Other\\deep\\params"));
    // Both calls give full chains, so a trailing backslash neither adds a level nor drops the last
    // one.
    EXPECT_EQ(Tree("C:\\"), (std::set<std::string>{"Veltrix", "Veltrix/params", "Other",
                                                   "Other/deep", "Other/deep/params"}));
    EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\");
}

TEST_F(FolderChainTest, ExistingChainIsEnteredAndNothingIsCreated) {
    Workstation.MakeFolder("C:\\Veltrix\\params");
    ASSERT_TRUE(platform::SetCurrentDirectory("C:\\Veltrix"));
    // A different letter case still matches the existing folders, so nothing is added.
    EXPECT_TRUE(CreateFolderChain("C:\\VELTRIX\\Params\\"));
    EXPECT_EQ(Tree("C:\\"), (std::set<std::string>{"Veltrix", "Veltrix/params"}));
    EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\Veltrix");
}

TEST_F(FolderChainTest, LevelThatIsAFileEndsTheWalk) {
    Workstation.MakeFolder("C:\\Veltrix");
    Workstation.WriteFile("C:\\Veltrix\\params", "a file");
    // The level that is a file stops the walk with false; the file stays as it was and nothing
    // deeper is made.
    EXPECT_FALSE(CreateFolderChain("C:\\Veltrix\\params\\deeper\\"));
    EXPECT_EQ(Tree("C:\\"), (std::set<std::string>{"Veltrix", "Veltrix/params"}));
    EXPECT_TRUE(fs::is_regular_file(Workstation.Host("C:\\Veltrix\\params")));
    EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\");
}

TEST_F(FolderChainTest, UnreachableFirstLevelsGiveFalseAndTouchNothing) {
    // A drive with no folder, a share name and an empty path each fail before any folder is made.
    for (const std::string path : {"Q:\\Veltrix\\params\\", "\\\\server\\share\\params\\", ""}) {
        EXPECT_FALSE(CreateFolderChain(path)) << path;
        EXPECT_TRUE(Tree("C:\\").empty()) << path;
        EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\") << path;
    }
}

TEST_F(FolderChainTest, RelativePathsStartFromTheCurrentDirectory) {
    Workstation.MakeFolder("C:\\base");
    Workstation.MakeFolder("D:\\work");
    ASSERT_TRUE(platform::SetCurrentDirectory("D:\\work"));
    // Each drive keeps its own current directory, so D stays at D:\work after C:\base is made
    // current.
    ASSERT_TRUE(platform::SetCurrentDirectory("C:\\base"));
    EXPECT_TRUE(CreateFolderChain("sub\\params\\"));
    // "D:sub\" goes into drive D's own current directory.
    EXPECT_TRUE(CreateFolderChain("D:other\\params\\"));
    EXPECT_EQ(Tree("C:\\"), (std::set<std::string>{"base", "base/sub", "base/sub/params"}));
    EXPECT_EQ(Tree("D:\\"), (std::set<std::string>{"work", "work/other", "work/other/params"}));
    EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\base");
}

TEST_F(FolderChainTest, RootedPathStartsAtTheCurrentDrivesRoot) {
    Workstation.MakeFolder("D:\\work");
    ASSERT_TRUE(platform::SetCurrentDirectory("D:\\work"));
    // A path starting with one backslash starts at the root of the current drive, here D, not C.
    EXPECT_TRUE(CreateFolderChain("\\Veltrix\\params\\"));
    EXPECT_EQ(Tree("D:\\"), (std::set<std::string>{"work", "Veltrix", "Veltrix/params"}));
    EXPECT_EQ(platform::GetCurrentDirectory(), "D:\\work");
}

// Doubled backslashes inside a path would otherwise carry the rest of the chain to the root.
TEST_F(FolderChainTest, EmptyLevelsArePassedOver) {
    EXPECT_TRUE(CreateFolderChain("C:\\Veltrix\\\\params\\\\"));
    EXPECT_EQ(Tree("C:\\"), (std::set<std::string>{"Veltrix", "Veltrix/params"}));
}

} // namespace
