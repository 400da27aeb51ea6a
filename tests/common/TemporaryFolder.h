// A host folder of the test's own under the system's temporary folder, removed with everything in
// it afterwards, read-only files and folders included; links in it are removed, never followed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace veltrixtest {

class TTemporaryFolder {
public:
    // `purpose` becomes part of the folder's name ("veltrix-<purpose>-XXXXXX"), so a folder left
    // by a killed run tells whose it was. `enterableByOthers`: mode 0755 instead of 0700, for a
    // Firebird server that runs as its own user and opens the databases made here.
    explicit TTemporaryFolder(std::string_view purpose = "test", bool enterableByOthers = false);
    ~TTemporaryFolder();
    TTemporaryFolder(const TTemporaryFolder&) = delete;
    TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    // The host path of a name (or relative path) below the folder.
    std::filesystem::path File(std::string_view name) const { return FPath / name; }

private:
    std::filesystem::path FPath;
};

// Makes every folder and file below `root` writable and enterable by its owner again (links are
// left alone), so a test that took rights away can still clean up.
void RestoreOwnerRights(const std::filesystem::path& root);

} // namespace veltrixtest
