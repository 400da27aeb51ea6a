// A scratch workstation for the platform tests: a temporary host folder whose subfolders c/ and
// d/ are drives C: and D: (through a settings file of its own), the process's current
// directory at C:\, and everything put back and removed afterwards.
#pragma once

#include "platform/Files.h"
#include "platform/Settings.h"
#include "tests/common/DriveSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platformtest {

namespace fs = std::filesystem;

using veltrixtest::TScopedEnv;

inline std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteHost(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class Workspace : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/veltrix-platform-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        FRoot = fs::canonical(pattern);
        fs::create_directories(FRoot / "c");
        fs::create_directories(FRoot / "d");
        FOldCwd = fs::current_path();
        fs::current_path(FRoot / "c");
        UseDrives("C=" + Host("c").string() + ";D=" + Host("d").string());
    }

    void TearDown() override {
        fs::current_path(FOldCwd);
        FConfig.reset();
        MakeWritable(FRoot);
        std::error_code ignored;
        fs::remove_all(FRoot, ignored);
    }

    // Rewrites the settings file with the given drives (and more lines) and reloads it.
    void UseDrives(const std::string& drives, const std::string& moreSettings = "") {
        FConfig.reset(); // the old scope puts the outer value back first
        FConfig = std::make_unique<veltrixtest::TDriveSettings>(Host("veltrix.ini"), drives,
                                                                moreSettings);
    }

    fs::path Host(const std::string& relative) const { return FRoot / relative; }
    const fs::path& Root() const { return FRoot; }

private:
    static void MakeWritable(const fs::path& root) {
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(root, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            if (!it->is_symlink())
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }

    fs::path FRoot;
    fs::path FOldCwd;
    std::unique_ptr<veltrixtest::TDriveSettings> FConfig;
};

} // namespace platformtest
